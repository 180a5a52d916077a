/*
 * Holds the test panel's controls as one constant table and answers lookups over it: the whole
 * table, one control's entry, and the focus chain.
 */
#include "server/main_window_rules.h"

#include <algorithm>
#include <stdexcept>

#include "server/server_core.h"

namespace qvr::server {

namespace {

using C = PanelControl;
using K = PanelControlKind;

constexpr PanelControlLook kControls[] = {
    {C::kActionLabel, K::kLabel, "TntLabel1", {8, 32, 0, 0}, u"Action:", -1},
    {C::kParam1Label, K::kLabel, "TntLabel2", {8, 64, 0, 0}, u"Param1:", -1},
    {C::kParam2Label, K::kLabel, "TntLabel3", {8, 96, 0, 0}, u"Param2:", -1},
    {C::kActionEdit, K::kEdit, "edAction", {56, 24, 369, 21}, u"", 0},
    {C::kParam1Edit, K::kEdit, "edParam1", {56, 56, 369, 21}, u"", 1},
    {C::kParam2Edit, K::kEdit, "edParam2", {56, 88, 369, 21}, u"", 2},
    {C::kSendButton, K::kButton, "TntButton1", {440, 85, 75, 25}, u"Send", 3},
    {C::kMemo, K::kMemo, "Memo1", {176, 128, 313, 201}, kMemoInitialText, 4},
};

}  // namespace

std::span<const PanelControlLook> TestPanelControls() {
  return kControls;
}

// Linear search of the table; a value with no entry throws invalid_argument instead of returning
// some default entry.
const PanelControlLook& LookOf(PanelControl control) {
  for (const PanelControlLook& look : kControls) {
    if (look.control == control) return look;
  }
  throw std::invalid_argument("not a control of the test panel");
}

std::vector<PanelControl> TestPanelTabChain() {
  std::vector<const PanelControlLook*> focusable;
  for (const PanelControlLook& look : kControls) {
    // Labels carry tab_order -1 and are left out; the stable sort keeps table order between equal
    // tab orders, giving action, param1, param2, Send, memo here.
    if (look.tab_order >= 0) focusable.push_back(&look);
  }
  std::stable_sort(focusable.begin(), focusable.end(),
                   [](const auto* a, const auto* b) { return a->tab_order < b->tab_order; });
  std::vector<PanelControl> chain;
  for (const auto* look : focusable) chain.push_back(look->control);
  return chain;
}

void SendTestCommand(ServerCore& core, std::u16string_view action, std::u16string_view param1,
                     std::u16string_view param2) {
  // The texts pass on unchanged, and whatever SendCommand throws reaches the caller.
  core.SendCommand(action, param1, param2);
}

}  // namespace qvr::server
