/*
 * Tests the host's panel service as a module drives it: the module creates a panel from a control
 * table, describes its data table with get and set callbacks, and names the instance being viewed.
 * The host copies the tables into a Panel record, renders each control as its label and current
 * value at the host's time, routes number edits to the set callback, and keeps each hint list it
 * is given. Settings with getSetting and setSetting plays the module's side, mapping ids 1, 2 and
 * 3 to the zoom channel, the information line and the shift channel. Unended control tables and
 * hint lists are logged as faults in the host log.
 */
#include <cstdio>
#include <string>
#include <vector>

#include "host_test_support.h"

namespace vantorel::standin {
namespace {

using testing::channelService;
using testing::lookUpService;

// A module's side of a panel: two animated values, an information line and a plain number.
struct Settings {
    // Channel handles made by the fixture's constructor; zoom is keyed and shift holds a constant.
    ChannelHandle zoom = nullptr;
    ChannelHandle shift = nullptr;
    // Handed out by pointer, so text written here later shows in the next rendering without any
    // call to the host.
    char line[32] = "Ready";
    // The value and id of the last set call, for the edit test to inspect.
    double lastSet = 0.0;
    std::uint32_t lastSetId = 0;
};

// Gives the panel a pointer per id: a channel handle for the two animated values, the text buffer
// for the information line, and null for id 4 or any other id, which the panel shows as "(none)".
void* getSetting(void* inst, std::uint32_t id) {
    auto* settings = static_cast<Settings*>(inst);
    switch (id) {
    case 1:
        return settings->zoom;
    case 2:
        return settings->line;
    case 3:
        return settings->shift;
    default:
        return nullptr;
    }
}

// Reads the value as a double whatever the id, records it, and returns 1 only for the animated ids
// 1 and 3, so setting the information line reports 0.
int setSetting(void* inst, std::uint32_t id, void* value) {
    auto* settings = static_cast<Settings*>(inst);
    settings->lastSetId = id;
    settings->lastSet = *static_cast<double*>(value);
    return id == 1 || id == 3;
}

class PanelTest : public ::testing::Test {
protected:
    PanelTest() {
        // Zoom is keyed at 2 at time 0 and 4 at time 1, so at time 0.5 it reads 3; shift is a
        // constant 0.125, which the percent kind shows as 12.5 %.
        settings.zoom = channelService().create(CHANNEL_KIND_NUMBER, -1);
        settings.shift = channelService().create(CHANNEL_KIND_PERCENT, -1);
        host.channel(settings.zoom)->setKey(0.0, 2.0);
        host.channel(settings.zoom)->setKey(1.0, 4.0);
        host.channel(settings.shift)->setValue(0.125);
    }

    // The control table has a "Spare" entry with id 4 that getSetting has no value for; both
    // tables end with an entry of id 0 and null strings.
    PanelHandle makePanel() {
        std::vector<PanelControl> controls = {{1, "Zoom Factor", "float-env"},
                                              {2, "", "sInfo"},
                                              {3, "Horizontal Shift", "percent-env"},
                                              {4, "Spare", "float-env"},
                                              {0, nullptr, nullptr}};
        const PanelData data[] = {{1, "", "float-env"}, {2, "", "string"}, {0, nullptr, nullptr}};
        PanelHandle panel = panels.create(1, controls.data());
        // The host keeps its own copy of the tables.
        controls[0].label = "Changed";
        // The callbacks are given after creation; describe stores the data table alongside them.
        panels.describe(panel, data, &getSetting, &setSetting);
        // The callbacks receive this pointer as their instance, which getSetting and setSetting
        // cast back to Settings.
        panels.viewInstance(panel, &settings);
        return panel;
    }

    StandInHost host;
    // Looked up after host is constructed, since members initialise in declaration order and the
    // service must already exist.
    const PanelFuncs& panels = lookUpService<PanelFuncs>(PANEL_SERVICE_NAME);
    Settings settings;
};

TEST_F(PanelTest, RecordsItsTablesAndCallbacks) {
    Panel& panel = *host.panel(makePanel());
    EXPECT_EQ(panel.type, 1);
    // The recorded tables hold the entries without their terminators, and the label changed after
    // creation stays "Zoom Factor".
    EXPECT_EQ(panel.controls,
              (std::vector<PanelControlEntry>{{1, "Zoom Factor", "float-env"},
                                              {2, "", "sInfo"},
                                              {3, "Horizontal Shift", "percent-env"},
                                              {4, "Spare", "float-env"}}));
    EXPECT_EQ(panel.data, (std::vector<PanelDataEntry>{{1, "", "float-env"}, {2, "", "string"}}));
    EXPECT_EQ(panel.get, &getSetting);
    EXPECT_EQ(panel.set, &setSetting);
    EXPECT_EQ(panel.viewedInstance, &settings);
}

TEST_F(PanelTest, ShowsEachLabelWithItsValueAtTheCurrentTime) {
    PanelHandle panel = makePanel();
    // Time 0.5 lies halfway between the zoom keys, so zoom shows 3; the information line has an
    // empty label and shows its text alone.
    host.setTime(0.5, 12);
    EXPECT_EQ(host.panelText(panel), "Zoom Factor: 3\n"
                                     "Ready\n"
                                     "Horizontal Shift: 12.5 %\n"
                                     "Spare: (none)\n");
    // The buffer is rewritten in place; the next rendering shows the new text, so the host reads
    // through the getter each time.
    std::snprintf(settings.line, sizeof settings.line, "Focal Length 40.0mm");
    // Time 2.0 is past the last key, and zoom holds its last keyed value of 4.
    host.setTime(2.0, 48);
    EXPECT_EQ(host.panelText(panel), "Zoom Factor: 4\n"
                                     "Focal Length 40.0mm\n"
                                     "Horizontal Shift: 12.5 %\n"
                                     "Spare: (none)\n");
}

TEST_F(PanelTest, SettingANumberCallsTheModuleWithTheViewedInstance) {
    Panel& panel = *host.panel(makePanel());
    // setNumber passes the callback's answer through: 1 for the shift, 0 for the text line.
    EXPECT_EQ(panel.setNumber(3, 0.25), 1);
    EXPECT_EQ(settings.lastSetId, 3u);
    EXPECT_EQ(settings.lastSet, 0.25);
    EXPECT_EQ(panel.setNumber(2, 1.0), 0);
}

TEST_F(PanelTest, WithoutAViewedInstanceTheCallbacksGetTheDataSetUnderIdZero) {
    PanelHandle handle = makePanel();
    panels.viewInstance(handle, nullptr);
    // Without a viewed instance, the callbacks get the pointer set as data under id 0, so value(2)
    // is the line buffer itself.
    panels.setData(handle, 0, &settings);
    EXPECT_EQ(host.panel(handle)->value(2), settings.line);
}

TEST_F(PanelTest, CreationFailsOnRequestAndForAnUnendedTable) {
    // The requested failure makes creation return null until clearFailures; it is not logged as a
    // fault, since only one fault is counted below.
    host.failPanelCreation();
    const PanelControl controls[] = {{0, nullptr, nullptr}};
    EXPECT_EQ(panels.create(1, controls), nullptr);
    host.clearFailures();
    EXPECT_NE(panels.create(1, controls), nullptr);

    // kMaxTableEntries + 1 entries, none with id 0, so the table never ends within the limit and
    // creation is refused with one fault logged.
    const std::vector<PanelControl> endless(kMaxTableEntries + 1, PanelControl{7, "x", "float"});
    EXPECT_EQ(panels.create(1, endless.data()), nullptr);
    EXPECT_EQ(host.log().faults().size(), 1u);
}

// One hint list: the words given, the hints expected from them, the tag that stopped reading if
// any, whether the closing zero was reached, and how many words were read including it.
struct HintCase {
    const char* what;
    std::vector<std::uintptr_t> words;
    std::vector<PanelHint> hints;
    std::optional<std::uintptr_t> unknownTag;
    bool complete;
    std::size_t wordsRead;
};

TEST(PanelHints, AreReadHintByHintUntilTheClosingZeroOrAnUnknownTag) {
    const std::uintptr_t callback = 0xC0FFEE;
    // In "group and limits" the group reads arguments up to its own zero, and each limit takes
    // exactly two words, the second of which may be zero: 5 words for the group, 3 for each limit
    // and the closing zero make 12. In "every tag" the counts are 2, 3, 3, 2, 3 and 1, making 14.
    // An unknown tag is read and stops the list: 2 words for the single value plus the tag make 3.
    const std::vector<HintCase> cases = {
        {"empty list", {0}, {}, std::nullopt, true, 1},
        {"group and limits",
         {PANEL_HINT_GROUP, 0x8007, 0x8001, 0x8002, 0, PANEL_HINT_LOWER_LIMIT, 0x8001, 0,
          PANEL_HINT_UPPER_LIMIT, 0x8003, 1000, 0},
         {{PANEL_HINT_GROUP, {0x8007, 0x8001, 0x8002}},
          {PANEL_HINT_LOWER_LIMIT, {0x8001, 0}},
          {PANEL_HINT_UPPER_LIMIT, {0x8003, 1000}}},
         std::nullopt,
         true,
         12},
        {"every tag",
         {PANEL_HINT_NOTIFY, callback, PANEL_HINT_CONTROL_NOTIFY, callback, 0, PANEL_HINT_NUMERIC,
          0x8001, 1, PANEL_HINT_SINGLE_VALUE, static_cast<std::uintptr_t>(-1), PANEL_HINT_GROUP,
          0x8009, 0, 0},
         {{PANEL_HINT_NOTIFY, {callback}},
          {PANEL_HINT_CONTROL_NOTIFY, {callback, 0}},
          {PANEL_HINT_NUMERIC, {0x8001, 1}},
          {PANEL_HINT_SINGLE_VALUE, {static_cast<std::uintptr_t>(-1)}},
          {PANEL_HINT_GROUP, {0x8009}}},
         std::nullopt,
         true,
         14},
        {"unknown tag stops reading",
         {PANEL_HINT_SINGLE_VALUE, 5, 0x3D999999, 1, 2, 0},
         {{PANEL_HINT_SINGLE_VALUE, {5}}},
         0x3D999999,
         false,
         3},
    };
    for (const HintCase& c : cases) {
        // The id is passed through to the list unchanged.
        const HintList list = readHints(9, c.words.data());
        EXPECT_EQ(list.id, 9u) << c.what;
        EXPECT_EQ(list.hints, c.hints) << c.what;
        EXPECT_EQ(list.unknownTag, c.unknownTag) << c.what;
        EXPECT_EQ(list.complete, c.complete) << c.what;
        EXPECT_EQ(list.words.size(), c.wordsRead) << c.what;
    }
}

TEST(PanelHints, AListWithoutItsZeroIsReadNoFurtherThanTheLimit) {
    // No zero anywhere: reading stops after kMaxHintWords words, inside the buffer's 10 extra
    // words, and the list is not complete.
    const std::vector<std::uintptr_t> words(kMaxHintWords + 10, PANEL_HINT_SINGLE_VALUE);
    const HintList list = readHints(0, words.data());
    EXPECT_FALSE(list.complete);
    EXPECT_EQ(list.words.size(), kMaxHintWords);
}

TEST_F(PanelTest, HintCallsAreKeptPerCallAndAnUnendedListIsAFault) {
    PanelHandle panel = makePanel();
    const std::uintptr_t good[] = {PANEL_HINT_LOWER_LIMIT, 1, 0, 0};
    panels.hint(panel, 0, good);
    // A null list is still kept as its own entry under id 5, and it is the one fault logged.
    panels.hint(panel, 5, nullptr);
    const auto& lists = host.panel(panel)->hintLists;
    ASSERT_EQ(lists.size(), 2u);
    EXPECT_TRUE(lists[0].complete);
    EXPECT_EQ(lists[1].id, 5u);
    EXPECT_EQ(host.log().faults().size(), 1u);
}

} // namespace
} // namespace vantorel::standin
