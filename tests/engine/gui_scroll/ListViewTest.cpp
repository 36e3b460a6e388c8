// The list view: item placement for each gravity and margin, the item
// operations and their indices, and the selected-item events of taps and drags.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/base/CCArray.h"
#include "tests/engine/gui_scroll/ScrollFixture.h"

using namespace engine;

namespace {

// Checks how a list view lays out its items, keeps their indices and reports selection, by running
// real lists inside the scroll fixture. Helpers build a list at a fixed place and items of a given
// size and anchor; the list then decides the positions. Placement is brought up to date by a frame
// step or by refreshView, so one of them comes before positions are read or rows are touched.
// Events arrive as strings in the fixture's recorder, which is cleared between gestures. Clones
// are laid out and compared with worked-out numbers.
class ListViewTest : public vorn_test::ScrollFixture {
protected:
    // With a lower left anchor at (100, 100), a list 300 high covers y 100 to 400, which the touch
    // points in the event test rely on.
    ListView* makeList(SCROLLVIEW_DIR direction, const CCSize& size) {
        ListView* list = ListView::create();
        list->setAnchorPoint(CCPoint(0, 0));
        list->setSize(size);
        list->setPosition(CCPoint(100, 100));
        list->setDirection(direction);
        group->addWidget(list);
        return list;
    }
    // No position is set, because the list computes it from the size and the anchor.
    static Widget* item(const CCSize& size, const CCPoint& anchor) {
        Widget* w = Widget::create();
        w->setSize(size);
        w->setAnchorPoint(anchor);
        return w;
    }
};

// One layout to try: the settings given to the list, and the inner container size and item
// positions expected from them.
struct PlacementCase {
    const char* name;
    SCROLLVIEW_DIR direction;
    ListViewGravity gravity;
    float margin;
    CCSize inner;
    CCPoint a, b, c;  // the three items' positions
};

// Items A (100 x 50, anchor centre), B (60 x 80, anchor lower left) and
// C (200 x 40, anchor upper right) in a 200 x 300 vertical list or a 300 x 200
// horizontal one.
TEST_F(ListViewTest, ItemPositionsForGravityAndMargin) {
    // Vertical items stack down from the top of the inner container. With no margin A fills y 250
    // to 300, so its centre is 275; B fills 170 to 250, so its lower left is at 170; C hangs from
    // 170. Margins lie between items only: with 100 the length is 50 + 80 + 40 + 2 x 100 = 370,
    // more than the 300 of the view, so the container grows. Horizontal items run from the left,
    // and 100 + 60 + 200 gives 360, or 380 with two margins of 10.
    const PlacementCase cases[] = {
        {"vertical left", SCROLLVIEW_DIR_VERTICAL, LISTVIEW_GRAVITY_LEFT, 0, CCSize(200, 300), CCPoint(50, 275),
         CCPoint(0, 170), CCPoint(200, 170)},
        {"vertical right 10", SCROLLVIEW_DIR_VERTICAL, LISTVIEW_GRAVITY_RIGHT, 10, CCSize(200, 300),
         CCPoint(150, 275), CCPoint(140, 160), CCPoint(200, 150)},
        {"vertical centre 5", SCROLLVIEW_DIR_VERTICAL, LISTVIEW_GRAVITY_CENTER_HORIZONTAL, 5, CCSize(200, 300),
         CCPoint(100, 275), CCPoint(70, 165), CCPoint(200, 160)},
        {"vertical, a gravity across the other axis centres", SCROLLVIEW_DIR_VERTICAL, LISTVIEW_GRAVITY_TOP, 5,
         CCSize(200, 300), CCPoint(100, 275), CCPoint(70, 165), CCPoint(200, 160)},
        {"vertical left 100: longer than the view", SCROLLVIEW_DIR_VERTICAL, LISTVIEW_GRAVITY_LEFT, 100,
         CCSize(200, 370), CCPoint(50, 345), CCPoint(0, 140), CCPoint(200, 40)},
        {"horizontal top", SCROLLVIEW_DIR_HORIZONTAL, LISTVIEW_GRAVITY_TOP, 0, CCSize(360, 200), CCPoint(50, 175),
         CCPoint(100, 120), CCPoint(360, 200)},
        {"horizontal bottom 10", SCROLLVIEW_DIR_HORIZONTAL, LISTVIEW_GRAVITY_BOTTOM, 10, CCSize(380, 200),
         CCPoint(50, 25), CCPoint(110, 0), CCPoint(380, 40)},
        {"horizontal centre", SCROLLVIEW_DIR_HORIZONTAL, LISTVIEW_GRAVITY_CENTER_VERTICAL, 0, CCSize(360, 200),
         CCPoint(50, 100), CCPoint(100, 60), CCPoint(360, 120)},
    };
    for (const PlacementCase& c : cases) {
        SCOPED_TRACE(c.name);
        const bool vertical = c.direction == SCROLLVIEW_DIR_VERTICAL;
        ListView* list = makeList(c.direction, vertical ? CCSize(200, 300) : CCSize(300, 200));
        list->setGravity(c.gravity);
        list->setItemsMargin(c.margin);
        Widget* a = item(CCSize(100, 50), CCPoint(0.5f, 0.5f));
        Widget* b = item(CCSize(60, 80), CCPoint(0, 0));
        Widget* cc = item(CCSize(200, 40), CCPoint(1, 1));
        list->pushBackCustomItem(a);
        list->pushBackCustomItem(b);
        list->pushBackCustomItem(cc);
        list->setLayoutType(LAYOUT_LINEAR_HORIZONTAL);  // the list places its items itself
        step();  // placed at the next frame
        // The container is never smaller than the view in these cases: items 170 long still give
        // an inner height of 300.
        EXPECT_EQ(c.inner, list->getInnerContainerSize());
        EXPECT_EQ(c.a, a->getPosition());
        EXPECT_EQ(c.b, b->getPosition());
        EXPECT_EQ(c.c, cc->getPosition());
        // The content starts at its top (vertical) or left (horizontal).
        EXPECT_EQ(vertical ? CCPoint(0, 300 - c.inner.height) : CCPoint(0, 0),
                  list->getInnerContainer()->getPosition());
        // Each case builds its own list at the same place, so the old one is taken out first.
        detach(list);
    }
}

TEST_F(ListViewTest, ItemsInsertRemoveAndIndex) {
    ListView* list = makeList(SCROLLVIEW_DIR_VERTICAL, CCSize(100, 100));
    list->pushBackDefaultItem();  // no model yet: nothing
    EXPECT_EQ(0, list->getItemCount());

    Widget* model = item(CCSize(100, 30), CCPoint(0, 0));
    model->setName("row");
    list->setItemModel(model);
    list->pushBackDefaultItem();
    list->pushBackDefaultItem();
    ASSERT_EQ(2, list->getItemCount());
    // Default items are copies of the model. The model itself never becomes an item, which is why
    // its index is -1 further down.
    EXPECT_NE(model, list->getItem(0));
    EXPECT_STREQ("row", list->getItem(1)->getName());
    EXPECT_EQ(CCSize(100, 30), list->getItem(1)->getSize());

    Widget* custom = item(CCSize(100, 60), CCPoint(0, 0));
    // Inserting at 1 puts the item between the two rows, and the old second row moves to index 2.
    list->insertCustomItem(custom, 1);
    EXPECT_EQ(1, list->getIndex(custom));
    EXPECT_EQ(custom, list->getItem(1));
    EXPECT_EQ(3u, list->getItems()->count());
    // Items are children of the inner container, the part that scrolls, and not of the list
    // itself.
    EXPECT_EQ(list->getInnerContainer(), custom->getParent());
    // A row inserted in front pushes the custom item from 1 to 2. The order is now row, row,
    // custom, row.
    list->insertDefaultItem(0);
    EXPECT_EQ(2, list->getIndex(custom));

    // Neither a null item nor a repeated one changes the count, which stays at 4, so index 4 is
    // the first one past the end.
    list->pushBackCustomItem(nullptr);
    list->pushBackCustomItem(custom);  // already in the list
    EXPECT_EQ(4, list->getItemCount());
    EXPECT_EQ(nullptr, list->getItem(4));
    EXPECT_EQ(nullptr, list->getItem(-1));
    EXPECT_EQ(-1, list->getIndex(model));

    // Places the items at once, without waiting for a frame. The heights 30 + 30 + 60 + 30 add up
    // to 150, more than the view's 100.
    list->refreshView();
    EXPECT_EQ(CCSize(100, 150), list->getInnerContainerSize());
    EXPECT_EQ(CCPoint(0, 30), custom->getPosition());  // below two rows of 30 and above one

    list->removeItem(0);
    EXPECT_EQ(1, list->getIndex(custom));
    // Takes the last row, which leaves one row and the custom item at index 1.
    list->removeLastItem();
    list->removeItem(7);  // out of range: nothing
    EXPECT_EQ(2, list->getItemCount());
    EXPECT_EQ(1, list->getIndex(custom));
    list->removeAllItems();
    EXPECT_EQ(0, list->getItemCount());
    // Removing the items must also empty the inner container, not just the list's own record of
    // them.
    EXPECT_EQ(0u, list->getInnerContainer()->getWidgetChildrenCount());
    EXPECT_EQ(-1, list->getIndex(custom));

    // Plain addChild appends an item too (as a layout's children are added).
    Widget* added = item(CCSize(100, 20), CCPoint(0, 0));
    list->addChild(added);
    EXPECT_EQ(0, list->getIndex(added));
}

// A tap on a row selects it (START, END); a drag that scrolls sends START only.
TEST_F(ListViewTest, SelectedIndexEventsForTapsAndDrags) {
    ListView* list = makeList(SCROLLVIEW_DIR_VERTICAL, CCSize(200, 300));
    list->addEventListenerListView(recorder, listvieweventselector(vorn_test::ScrollEventRecorder::onList));
    for (int i = 0; i < 5; ++i) {
        Widget* row = item(CCSize(200, 100), CCPoint(0, 0));
        row->setTouchEnabled(true);
        list->pushBackCustomItem(row);
    }
    list->refreshView();  // rows 0..2 visible, at world y 300..400, 200..300, 100..200
    EXPECT_EQ(-1, list->getCurSelectedIndex());
    tap(200, 250);
    // Each string is the event value and then the item index, so these are START and END on row 1.
    // The tap at y 250 falls in that row's 200 to 300.
    EXPECT_EQ(std::vector<std::string>({"0:1", "1:1"}), recorder->list);
    EXPECT_EQ(1, list->getCurSelectedIndex());
    recorder->list.clear();

    drag(CCPoint(200, 150), CCPoint(200, 200), 5);  // starts on row 2
    EXPECT_EQ(std::vector<std::string>({"0:2"}), recorder->list);
    // The selected index is set by the press and stays on row 2, although the drag means that no
    // END follows.
    EXPECT_EQ(2, list->getCurSelectedIndex());
}

TEST_F(ListViewTest, CloneKeepsItemsAndPlacement) {
    ListView* list = makeList(SCROLLVIEW_DIR_HORIZONTAL, CCSize(100, 100));
    list->setGravity(LISTVIEW_GRAVITY_BOTTOM);
    list->setItemsMargin(7);
    for (int i = 0; i < 3; ++i) {
        Widget* w = item(CCSize(40, 20), CCPoint(0, 0));
        // The items are equal in size, so the names are what shows that their order was kept.
        w->setName(std::to_string(i));
        list->pushBackCustomItem(w);
    }
    ListView* copy = dynamic_cast<ListView*>(list->clone());
    ASSERT_NE(nullptr, copy);
    EXPECT_EQ(SCROLLVIEW_DIR_HORIZONTAL, copy->getDirection());
    EXPECT_EQ(LISTVIEW_GRAVITY_BOTTOM, copy->getGravity());
    EXPECT_EQ(7.0f, copy->getItemsMargin());
    ASSERT_EQ(3, copy->getItemCount());
    // The copy is laid out directly, since it was not added to the group and no frame is stepped
    // for it.
    copy->refreshView();
    EXPECT_STREQ("2", copy->getItem(2)->getName());
    EXPECT_NE(list->getItem(2), copy->getItem(2));
    // Two items of 40 and two margins of 7 lie before the third: 2 x 47 = 94. Its own 40 brings
    // the inner width to 134, while the height stays at the view's 100.
    EXPECT_EQ(CCPoint(94, 0), copy->getItem(2)->getPosition());
    EXPECT_EQ(CCSize(134, 100), copy->getInnerContainerSize());
}

}  // namespace
