/*
 * Pins down the behaviour that graphics share, using FakeGraphic with a kind chosen by name and
 * contents set through FData. The tests cover what counts as equal, which setters reach the change
 * listener, and how an impossible assignment fails.
 */
#include <gtest/gtest.h>

#include "fake_graphic.h"
#include "platform/rtl/exceptions.h"

TEST(GraphicEquals, FollowsEmptinessClassAndData) {
    TGraphicClass a = FakeGraphic::Kind("TKindA");
    TGraphicClass b = FakeGraphic::Kind("TKindB");
    FakeGraphic emptyA(a), emptyB(b), fullA(a), fullA2(a), fullB(b), otherA(a);
    fullA.FData = fullA2.FData = fullB.FData = "same";
    otherA.FData = "diff";

    EXPECT_FALSE(fullA.Equals(nullptr));
    EXPECT_TRUE(emptyA.Equals(&emptyB)); // two empty pictures of different kinds
    // Both directions are tried, because one empty side must decide the result whichever object is
    // asked.
    EXPECT_FALSE(emptyA.Equals(&fullA));
    EXPECT_FALSE(fullA.Equals(&emptyA));
    EXPECT_TRUE(fullA.Equals(&fullA2));
    EXPECT_FALSE(fullA.Equals(&fullB)); // equal data, different classes
    EXPECT_FALSE(fullA.Equals(&otherA));
}

TEST(GraphicContract, ModifiedAndTransparentNotify) {
    FakeGraphic g(FakeGraphic::Kind("TKindA"));
    int changes = 0;
    g.SetOnChange([&](TPersistent*) { ++changes; });
    EXPECT_FALSE(g.Modified());
    g.SetTransparent(true);
    // Setting the value it already has must not notify again, so the count stays at 1.
    g.SetTransparent(true);
    EXPECT_EQ(changes, 1);
    EXPECT_TRUE(g.Modified());
    g.SetModified(false);
    EXPECT_FALSE(g.Modified());
    EXPECT_EQ(changes, 1);
    // Only setting the flag notifies; clearing it above left the count alone.
    g.SetModified(true);
    EXPECT_EQ(changes, 2);
}

TEST(GraphicContract, UnsupportedAssignIsAConversionError) {
    FakeGraphic a(FakeGraphic::Kind("TKindA"));
    TPersistent plain;
    EXPECT_THROW(a.Assign(&plain), EConvertError);
    EXPECT_THROW(a.Assign(nullptr), EConvertError);
}
