/*
 * Keeps disposables and disposes them all on demand or at destruction, emptying the bag first so
 * disposals may refill it.
 */
#include "platform/DisposeBag.h"

DisposeBag::~DisposeBag() { disposeAll(); }

void DisposeBag::insert(const Disposable& disposable) { items_.push_back(disposable); }

void DisposeBag::disposeAll()
{
    std::vector<Disposable> items;
    items.swap(items_);
    for (const Disposable& item : items)
        item.dispose();
}
