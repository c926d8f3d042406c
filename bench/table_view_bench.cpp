// The platform table with 10,000 rows, in milliseconds: a full reload (one height per row
// and the cells on screen), one frame of a drag (a row's worth of scrolling, one recycled
// cell), and a jump of a whole screen (every cell recycled). A frame at 60 per second has
// about 16 ms; the scroll cases should stay far below it.

#include "platform/gui/TableView.h"

#include <QApplication>
#include <QLabel>
#include <benchmark/benchmark.h>
#include <memory>

namespace {

constexpr int rowCount = 10000;
constexpr qreal rowHeight = 64;

// A row like a recording's: a name, a details line and a score.
class BenchCell : public TableViewCell {
    Q_OBJECT
public:
    explicit BenchCell(QWidget* parent = nullptr)
        : TableViewCell(parent)
    {
        score = new QLabel(this);
        score->setGeometry(300, 10, 40, 40);
    }
    QLabel* score;
};

class Rows : public TableViewDataSource {
public:
    int numberOfRows(TableView*, int) override { return rowCount; }
    TableViewCell* cellForRow(TableView* table, const TableIndexPath& indexPath) override
    {
        auto* cell = table->dequeueReusableCell<BenchCell>();
        cell->textLabel()->setText(QStringLiteral("Session (%1)").arg(indexPath.row));
        cell->detailTextLabel()->setText(QStringLiteral("3/7/2021 • 1.50mb • 01:05"));
        cell->score->setText(QString::number(indexPath.row % 100));
        return cell;
    }
};

struct Table {
    Rows rows;
    std::unique_ptr<TableView> view = std::make_unique<TableView>();
    Table()
    {
        view->registerCell<BenchCell>();
        view->setRowHeight(rowHeight);
        view->resize(414, 736);
        view->show();
        view->setDataSource(&rows);
        view->layoutIfNeeded();
    }
};

void reloadTenThousandRows(benchmark::State& state)
{
    Table table;
    for (auto _ : state)
        table.view->reloadData();
    state.counters["cells"] = table.view->createdCellCount();
}

void dragOneRowFurther(benchmark::State& state)
{
    Table table;
    qreal offset = 0;
    for (auto _ : state) {
        offset += rowHeight;
        if (offset > rowHeight * (rowCount - 20))
            offset = 0;
        table.view->setContentOffset(offset);
    }
    state.counters["cells"] = table.view->createdCellCount();
}

void jumpOneScreen(benchmark::State& state)
{
    Table table;
    qreal offset = 0;
    for (auto _ : state) {
        offset += 736;
        if (offset > rowHeight * (rowCount - 20))
            offset = 0;
        table.view->setContentOffset(offset);
    }
    state.counters["cells"] = table.view->createdCellCount();
}

} // namespace

BENCHMARK(reloadTenThousandRows)->Unit(benchmark::kMillisecond);
BENCHMARK(dragOneRowFurther)->Unit(benchmark::kMillisecond);
BENCHMARK(jumpOneScreen)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

#include "table_view_bench.moc"
