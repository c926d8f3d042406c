#include "CollectionTestSupport.h"

#include "ui/AlignedCollectionViewFlowLayout.h"

#include <QScrollBar>

#include <gtest/gtest.h>

namespace {

TEST(CollectionView, createsAndShowsOnlyTheVisibleCells)
{
    auto layout = std::make_unique<AlignedCollectionViewFlowLayout>(AlignedCollectionViewFlowLayout::HorizontalAlignment::left);
    layout->setItemSize(QSizeF(100, 90));
    // Three cells per line in 320 points.
    CollectionFixture fixture(std::move(layout), {60}, QSize(320, 200));

    // Lines are 100 apart; a 200-point viewport touches the first two lines.
    EXPECT_EQ(fixture.dataSource.cellsCreated, 6);
    EXPECT_EQ(fixture.view.contentSize(), QSizeF(320, 20 * 90 + 19 * 10));
    ASSERT_TRUE(fixture.view.cellForItem({0, 4}));
    EXPECT_EQ(fixture.view.cellForItem({0, 4})->geometry(), QRect(110, 100, 100, 90));
    EXPECT_FALSE(fixture.view.cellForItem({0, 6}));

    fixture.view.verticalScrollBar()->setValue(1000);
    EXPECT_EQ(fixture.view.bounds(), QRectF(0, 1000, 320, 200));
    ASSERT_TRUE(fixture.view.cellForItem({0, 30}));
    EXPECT_TRUE(fixture.view.cellForItem({0, 30})->isVisible());
    EXPECT_EQ(fixture.view.cellForItem({0, 30})->geometry(), QRect(0, 0, 100, 90));
    EXPECT_FALSE(fixture.view.cellForItem({0, 4})->isVisible());

    fixture.dataSource.itemsPerSection = {2};
    fixture.view.reloadData();
    fixture.layout();
    EXPECT_EQ(fixture.view.contentSize(), QSizeF(320, 90));
    EXPECT_EQ(fixture.view.bounds().top(), 0);
    EXPECT_FALSE(fixture.view.cellForItem({0, 30}));
}

}  // namespace
