// The settings dialog's rules without widgets: its controls as data, its tab order and
// focus, which close gives which result, and what opening and closing do to the settings.
#include "client/settings_dialog_model.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace qvr::client {
namespace {

using C = SettingsControl;

// The window's object name, caption, size and font are checked as constants.
TEST(SettingsDialogLook, WindowHasItsTitleSizeAndFont) {
  EXPECT_EQ(kSettingsDialog.object_name, "dlSettings");
  EXPECT_EQ(kSettingsDialog.title, u"Remote Sender Konfiguration");
  EXPECT_EQ(kSettingsDialog.width, 297);
  EXPECT_EQ(kSettingsDialog.height, 207);
  EXPECT_EQ(kSettingsDialog.font_family, u"MS Shell Dlg 2");
  EXPECT_EQ(kSettingsDialog.font_points, 8);
}

// Rows follow the order SettingsDialogControls yields; both check boxes are expected disabled.
TEST(SettingsDialogLook, ControlsHaveTheirNamesPlacesCaptionsAndStates) {
  const struct {
    C control;
    ControlKind kind;
    const char* name;
    std::optional<C> parent;
    ControlPlace place;
    std::u16string_view caption;
    bool enabled;
  } rows[] = {
      {C::kCommandsGroup,
       ControlKind::kGroupBox,
       "GroupBox1",
       {},
       {8, 8, 273, 73},
       u"Diese Befehle \u00fcbertragen",
       true},
      {C::kFilterMessageBox,
       ControlKind::kCheckBox,
       "cbFilter_Message",
       C::kCommandsGroup,
       {16, 20, 241, 17},
       u"Mitteilung an die Versammlung",
       false},
      {C::kFilterSetPageBox,
       ControlKind::kCheckBox,
       "cbFilter_QVAction_Presenter_SetPage",
       C::kCommandsGroup,
       {16, 44, 241, 17},
       u"Foliennummer",
       false},
      {C::kNetworkGroup,
       ControlKind::kGroupBox,
       "TntGroupBox1",
       {},
       {8, 88, 273, 57},
       u"Netzwerkeinstellungen",
       true},
      {C::kHostLabel,
       ControlKind::kLabel,
       "TntLabel1",
       C::kNetworkGroup,
       {8, 28, 26, 13},
       u"Host:",
       true},
      {C::kHostEdit, ControlKind::kEdit, "edHost", C::kNetworkGroup, {40, 20, 225, 21}, u"", true},
      {C::kOkButton, ControlKind::kButton, "BitBtn1", {}, {32, 160, 97, 25}, u"OK", true},
      {C::kCancelButton, ControlKind::kButton, "BitBtn2", {}, {168, 160, 97, 25}, u"Cancel", true},
  };
  const auto controls = SettingsDialogControls();
  ASSERT_EQ(controls.size(), std::size(rows));
  for (std::size_t i = 0; i < controls.size(); ++i) {
    const auto& row = rows[i];
    const SettingsControlLook& look = controls[i];
    SCOPED_TRACE(row.name);
    EXPECT_EQ(look.control, row.control);
    // Comparing addresses requires LookOf to return the very entry held in the list, not a copy.
    EXPECT_EQ(&LookOf(row.control), &look);
    EXPECT_EQ(look.kind, row.kind);
    EXPECT_EQ(look.object_name, row.name);
    EXPECT_EQ(look.parent, row.parent);
    EXPECT_EQ(look.place, row.place);
    EXPECT_EQ(look.caption, row.caption);
    EXPECT_EQ(look.enabled, row.enabled);
  }
  EXPECT_EQ(kDefaultButton, C::kOkButton);
  EXPECT_EQ(kCancelButton, C::kCancelButton);
}

// In list order, a control's parent must already have been seen and be a group box, and its place
// is checked against the parent's width and height only, so child places are relative to their
// group; top-level controls are checked against the window.
TEST(SettingsDialogLook, ParentsComeFirstAndEveryControlFitsInsideItsParent) {
  std::set<C> made;
  for (const SettingsControlLook& look : SettingsDialogControls()) {
    SCOPED_TRACE(std::string(look.object_name));
    int width = kSettingsDialog.width;
    int height = kSettingsDialog.height;
    if (look.parent) {
      EXPECT_TRUE(made.contains(*look.parent));
      EXPECT_EQ(LookOf(*look.parent).kind, ControlKind::kGroupBox);
      width = LookOf(*look.parent).place.width;
      height = LookOf(*look.parent).place.height;
    }
    EXPECT_GE(look.place.x, 0);
    EXPECT_GE(look.place.y, 0);
    EXPECT_LE(look.place.x + look.place.width, width);
    EXPECT_LE(look.place.y + look.place.height, height);
    // insert fails on a repeated control, so each control may appear only once.
    EXPECT_TRUE(made.insert(look.control).second);
  }
}

// The chain names every edit, check box and button, the disabled ones included; TakesFocus does
// the filtering.
TEST(SettingsDialogLook, TabOrderRunsThroughTheGroupsThenTheButtons) {
  EXPECT_EQ(SettingsTabChain(), (std::vector<C>{C::kFilterMessageBox, C::kFilterSetPageBox,
                                                C::kHostEdit, C::kOkButton, C::kCancelButton}));
  // The greyed boxes are skipped: the keyboard walks host, OK, Cancel.
  std::vector<C> walk;
  for (C control : SettingsTabChain()) {
    if (TakesFocus(control)) walk.push_back(control);
  }
  EXPECT_EQ(walk, (std::vector<C>{C::kHostEdit, C::kOkButton, C::kCancelButton}));
}

TEST(SettingsDialogLook, OnlyEnabledEditsAndButtonsTakeTheFocus) {
  const struct {
    C control;
    bool takes;
  } cases[] = {
      {C::kCommandsGroup, false}, {C::kFilterMessageBox, false}, {C::kFilterSetPageBox, false},
      {C::kNetworkGroup, false},  {C::kHostLabel, false},        {C::kHostEdit, true},
      {C::kOkButton, true},       {C::kCancelButton, true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(TakesFocus(c.control), c.takes) << LookOf(c.control).object_name;
  }
}

// Only the OK button and Enter in the host edit give kOk; every other way out, quitting included,
// counts as Cancel.
TEST(SettingsDialogRules, OkAndEnterGiveOkEverythingElseCancel) {
  const struct {
    DialogEvent event;
    DialogResult result;
  } cases[] = {
      {DialogEvent::kOkButton, DialogResult::kOk},
      {DialogEvent::kEnterInHost, DialogResult::kOk},
      {DialogEvent::kCancelButton, DialogResult::kCancel},
      {DialogEvent::kEscape, DialogResult::kCancel},
      {DialogEvent::kCloseBox, DialogResult::kCancel},
      {DialogEvent::kQuit, DialogResult::kCancel},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ResultOf(c.event), c.result) << static_cast<int>(c.event);
  }
}

// settings_ is declared before model_ so it exists when model_ is built from it; the tests see
// model writes in settings_, so the model works on this object.
class SettingsDialogModelTest : public ::testing::Test {
 protected:
  Settings settings_;
  SettingsDialogModel model_{settings_};
};

// Each case closes with Cancel so the next Open is not refused; the blank-padded host shows that
// opening loads it untrimmed.
TEST_F(SettingsDialogModelTest, OpeningLoadsTheStoredValues) {
  const struct {
    bool filter_message;
    bool filter_set_page;
    std::u16string_view host;
  } cases[] = {{true, true, u"pc-buehne"},
               {false, true, u""},
               {true, false, u"B\u00fchne's PC"},
               {false, false, u" 10.0.0.7 "}};
  for (const auto& c : cases) {
    const SettingsDialogValues stored{c.filter_message, c.filter_set_page, std::u16string(c.host)};
    settings_.SetFilterMessage(stored.filter_message);
    settings_.SetFilterPresenterSetPage(stored.filter_set_page);
    settings_.SetHost(stored.host);
    EXPECT_FALSE(model_.IsOpen());
    EXPECT_EQ(model_.Open(), stored);
    EXPECT_TRUE(model_.IsOpen());
    ASSERT_TRUE(model_.Close(DialogResult::kCancel, {}));
  }
}

TEST_F(SettingsDialogModelTest, AskingAgainWhileOpenLoadsNothing) {
  settings_.SetHost(u"stored");
  ASSERT_TRUE(model_.Open());
  settings_.SetHost(u"changed meanwhile");
  // A second Open while open returns nullopt and does not load the changed host.
  EXPECT_EQ(model_.Open(), std::nullopt);
  EXPECT_TRUE(model_.IsOpen());
  // The first opening goes on and decides with what was typed there.
  const auto closing = model_.Close(DialogResult::kOk, {true, true, u"typed"});
  ASSERT_TRUE(closing);
  EXPECT_EQ(settings_.Host(), u"typed");
}

// end_relay_connection is set only when OK stores a host differing from the old one, compared
// exactly, so added blanks count as a change; Cancel stores nothing and ends nothing.
TEST_F(SettingsDialogModelTest, OkStoresExactlyAsShownCancelStoresNothing) {
  const struct {
    const char* what;
    DialogResult result;
    std::u16string_view typed;
    std::u16string_view host_after;
    bool end_connection;
  } cases[] = {
      {"OK, new host", DialogResult::kOk, u"new-host", u"new-host", true},
      {"OK, same host", DialogResult::kOk, u"old-host", u"old-host", false},
      {"OK, blanks added", DialogResult::kOk, u"  old-host ", u"  old-host ", true},
      {"OK, only blanks", DialogResult::kOk, u"   ", u"   ", true},
      {"OK, emptied", DialogResult::kOk, u"", u"", true},
      {"OK, umlaut", DialogResult::kOk, u"B\u00fchne", u"B\u00fchne", true},
      {"Cancel, new host", DialogResult::kCancel, u"new-host", u"old-host", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // settings_ is reset by assignment, and model_ goes on working on the same object.
    settings_ = Settings();
    settings_.SetHost(u"old-host");
    ASSERT_TRUE(model_.Open());
    const auto closing = model_.Close(c.result, {true, true, std::u16string(c.typed)});
    ASSERT_TRUE(closing);
    EXPECT_EQ(closing->result, c.result);
    EXPECT_EQ(settings_.Host(), c.host_after);
    EXPECT_EQ(closing->end_relay_connection, c.end_connection);
    if (c.end_connection) {
      // host_before is only checked when a connection is to be ended.
      EXPECT_EQ(closing->host_before, u"old-host");
    }
    EXPECT_FALSE(model_.IsOpen());
  }
}

TEST_F(SettingsDialogModelTest, OkWritesTheFlagsBackAsShown) {
  settings_.SetFilterMessage(false);
  settings_.SetFilterPresenterSetPage(true);
  // The values Open returns can be passed back unchanged to Close.
  const auto shown = model_.Open();
  ASSERT_TRUE(shown);
  ASSERT_TRUE(model_.Close(DialogResult::kOk, *shown));
  EXPECT_FALSE(settings_.FilterMessage());
  EXPECT_TRUE(settings_.FilterPresenterSetPage());
  ASSERT_TRUE(model_.Open());
  ASSERT_TRUE(model_.Close(DialogResult::kOk, {true, false, u""}));
  EXPECT_TRUE(settings_.FilterMessage());
  EXPECT_FALSE(settings_.FilterPresenterSetPage());
}

TEST_F(SettingsDialogModelTest, FirstCloseDecidesAndACloseWhileClosedChangesNothing) {
  settings_.SetHost(u"stored");
  // Close before any Open returns nullopt and stores nothing.
  EXPECT_EQ(model_.Close(DialogResult::kOk, {true, true, u"never open"}), std::nullopt);
  EXPECT_EQ(settings_.Host(), u"stored");
  ASSERT_TRUE(model_.Open());
  ASSERT_TRUE(model_.Close(DialogResult::kCancel, {true, true, u"typed"}));
  // Once the Cancel close has decided, a further close returns nullopt and its OK is not applied.
  EXPECT_EQ(model_.Close(DialogResult::kOk, {true, true, u"typed"}), std::nullopt);
  EXPECT_EQ(settings_.Host(), u"stored");
}

TEST_F(SettingsDialogModelTest, EveryOpeningStartsWithoutAConnectionToEnd) {
  settings_.SetHost(u"old-host");
  ASSERT_TRUE(model_.Open());
  ASSERT_TRUE(model_.Close(DialogResult::kOk, {true, true, u"new-host"})->end_relay_connection);
  ASSERT_TRUE(model_.Open());
  // The second opening finds new-host already stored, so the same host again does not ask to end
  // the connection: the flag is not carried over from the first closing.
  const auto closing = model_.Close(DialogResult::kOk, {true, true, u"new-host"});
  ASSERT_TRUE(closing);
  EXPECT_FALSE(closing->end_relay_connection);
}

TEST_F(SettingsDialogModelTest, FocusStartsInHostThenReturnsToWhereItWas) {
  EXPECT_EQ(model_.FocusOnOpen(), C::kHostEdit);
  const struct {
    C remembered;
    C next;
  } steps[] = {
      {C::kCancelButton, C::kCancelButton},
      {C::kOkButton, C::kOkButton},
      // Controls that cannot hold the focus are never remembered.
      {C::kFilterMessageBox, C::kOkButton},
      {C::kNetworkGroup, C::kOkButton},
      {C::kHostLabel, C::kOkButton},
      {C::kHostEdit, C::kHostEdit},
  };
  // RememberFocus ignores controls that cannot take the focus, so after the OK button the check
  // box, group and label leave FocusOnOpen at OK.
  for (const auto& step : steps) {
    model_.RememberFocus(step.remembered);
    EXPECT_EQ(model_.FocusOnOpen(), step.next) << LookOf(step.remembered).object_name;
  }
}

}  // namespace
}  // namespace qvr::client
