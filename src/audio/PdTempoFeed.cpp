/*
 * Delivers every tempo float heard on tempoSource to an Observable's observer, registering one
 * dispatcher listener per subscription.
 */
#include "audio/PdTempoFeed.h"

#include "audio/PdDispatcher.h"

#include <memory>

Observable<float> PdTempoFeed::tempos() const
{
    return Observable<float>([](Observable<float>::Observer observer) {
        auto listener = std::make_shared<PdFunctionListener>();
        listener->onFloat = [observer = std::move(observer)](float value, const std::string&) { observer(value); };
        PdDispatcher::shared().addListener(listener.get(), tempoSource);
        // The Disposable's lambda keeps the shared listener alive after subscribe returns.
        return Disposable([listener] { PdDispatcher::shared().removeListener(listener.get(), tempoSource); });
    });
}
