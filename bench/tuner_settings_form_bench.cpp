// Building and showing the tuner settings form, as each appearance does: the custom
// temperament folder read, every row made and the table laid out. With 100 and 1,000 custom
// temperament files; times in milliseconds (aim: under 100 ms with 100 files).

#include "model/Paths.h"
#include "platform/gui/NavigationController.h"
#include "settings/SettingsTunerViewController.h"
#include "settings/TemperamentFiles.h"
#include "ui/VeltoroThemeManager.h"

#include <QApplication>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

namespace {

void buildAndShowForm(benchmark::State& state)
{
    const int count = static_cast<int>(state.range(0));
    QTemporaryDir root;
    Paths::setRootsForTesting(root.filePath("Documents"), root.filePath("Library"));
    const QList<double> offsets { 0, -9.775, 3.91, -5.865, 7.82, -1.955, 11.73, 1.955, -7.82, 5.865, -3.91, 9.775 };
    for (int i = 0; i < count; ++i)
        writeTemperamentFile(QStringLiteral("Temperament %1").arg(i), offsets);

    for (auto _ : state) {
        auto* form = new SettingsTunerViewController;
        NavigationController navigation(form);
        navigation.resize(390, 844);
        navigation.show();
        navigation.beginAppearanceTransition(true, false);
        navigation.endAppearanceTransition();
        navigation.grab();
        if (!form->form())
            state.SkipWithError("the form was not built");
    }
    Paths::setRootsForTesting({}, {});
}

} // namespace

BENCHMARK(buildAndShowForm)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    VeltoroThemeManager().setup(false, 844);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
