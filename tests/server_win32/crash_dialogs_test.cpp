// The crash reporter's Win32 dialogs: the box with the five buttons (driven as a user would,
// and answered in advance), the report box, the send assistant, the screen as an 8-bit PNG,
// and the mail handed to Simple MAPI or, without a mail program, to the shell as a mailto
// link. The flow's rules are tested without windows in tests/crash.
#include "server/win32/crash_dialogs.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <functional>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

#include "crash/crash_reporter.h"
#include "server/win32/mail_program.h"
#include "server/win32/resource_ids.h"
#include "server/win32/screenshot.h"
#include "server/win32/send_assistant.h"
#include "tests/support/temp_dir.h"
#include "tests/win32_common/gui_test_support.h"
#include "win32_common/modal_box.h"
#include "win32_common/text.h"
#include "win32_common/window_dispatcher.h"

namespace qvr::server::win32 {
namespace {

namespace gui = win32_common::test;
using crash::BugMail;
using crash::Choice;
using win32_common::ModalBox;
using win32_common::WindowText;

int Index(Choice choice) {
  return static_cast<int>(choice);
}

// Gives Choice's underlying value, which these tests use two ways: as the answer queued with
// ModalBox::SetNextChoice, and as the offset of that choice's button from kChoiceFirstButtonId.
std::string FileText(const std::filesystem::path& file) {
  // Opened in binary mode so there is no newline translation, letting a report be compared byte
  // for byte; a file that cannot be opened reads as an empty string.
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// The edit's text with its CR LF line ends as LF.
std::string EditLines(HWND edit) {
  std::string text = win32_common::WideToUtf8(WindowText(edit));
  std::string lines;
  for (std::size_t i = 0; i < text.size(); ++i) {
    // A CR is dropped only when an LF follows it, so a lone CR survives; for example "a\r\nb"
    // becomes "a\nb", the form the report file is compared in.
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
    lines += text[i];
  }
  return lines;
}

// A small picture with more colours than 8 bits can hold exactly.
std::unique_ptr<ScreenPicture> Gradient(int width, int height) {
  // Four bytes per pixel in blue, green, red, unused order, row after row; a 64 by 48 picture
  // takes 12288 bytes.
  std::vector<std::uint8_t> pixels;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      pixels.push_back(static_cast<std::uint8_t>((x + y) * 2));  // blue
      pixels.push_back(static_cast<std::uint8_t>(y * 4));        // green
      // Red steps with x and green with y, so every pixel of a 64 by 48 picture differs (3072
      // colours) and none wraps past 255: the largest values are 63*4 = 252, 47*4 = 188 and
      // (63+47)*2 = 220.
      pixels.push_back(static_cast<std::uint8_t>(x * 4));        // red
      pixels.push_back(0);
    }
  }
  return std::make_unique<ScreenPicture>(width, height, std::move(pixels));
}

// What a PNG file's header and palette say.
struct PngFacts {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  int bit_depth = 0;
  int colour_type = -1;  // 3: palette
  std::size_t palette_entries = 0;
};

// Reads four bytes from `at` as a big-endian number, as PNG stores lengths and sizes; bytes 00 00
// 00 40 give 64. The caller keeps at + 4 within the string.
std::uint32_t BigEndian(const std::string& bytes, std::size_t at) {
  std::uint32_t value = 0;
  for (std::size_t i = 0; i < 4; ++i) value = value << 8 | static_cast<std::uint8_t>(bytes[at + i]);
  return value;
}

// PNG chunks follow the 8-byte signature, each as a 4-byte length, a 4-byte type, the data and a
// 4-byte CRC.
PngFacts ReadPng(const std::filesystem::path& file) {
  const std::string bytes = FileText(file);
  PngFacts facts;
  // 33 bytes is the signature plus one full IHDR chunk (8 + 12 + 13). Anything shorter or wrongly
  // signed returns the defaults, so colour_type stays -1 and the size checks fail.
  if (bytes.size() < 33 || bytes.compare(0, 8, "\x89PNG\r\n\x1a\n") != 0) return facts;
  // Eight bytes must remain for the length and type fields; a truncated last chunk ends the walk
  // through the at += 12 + length step.
  for (std::size_t at = 8; at + 8 <= bytes.size();) {
    const std::uint32_t length = BigEndian(bytes, at);
    const std::string type = bytes.substr(at + 4, 4);
    if (type == "IHDR") {
      facts.width = BigEndian(bytes, at + 8);
      facts.height = BigEndian(bytes, at + 12);
      // Bit depth and colour type are the ninth and tenth bytes of IHDR's data, after the two
      // 4-byte sizes.
      facts.bit_depth = static_cast<std::uint8_t>(bytes[at + 16]);
      facts.colour_type = static_cast<std::uint8_t>(bytes[at + 17]);
    }
    // Each palette entry is three bytes, so a 768-byte PLTE gives 256 entries.
    if (type == "PLTE") facts.palette_entries = length / 3;
    at += 12 + length;
  }
  return facts;
}

// Builds CrashDialogs with callbacks that count closes and restarts and keep each mail, and a
// screen grab that returns the 64 by 48 gradient. reporter_ comes last among the members because
// members are built in declaration order and it takes log_ and dialogs_.
class CrashDialogsTest : public testing::Test {
 protected:
  CrashDialogsTest()
      : dialogs_({.close = [this] { ++closes_; },
                  .restart = [this] { ++restarts_; },
                  .send_mail = [this](const BugMail& mail) { mails_.push_back(mail); },
                  .grab_screen = []() -> std::unique_ptr<crash::Screenshot> {
                    return Gradient(64, 48);
                  }}) {
    ModalBox::Reset();
  }
  ~CrashDialogsTest() override {
    // Fails the test if an answer queued with SetNextChoice was never used, so a flow that asks
    // the box fewer times than the test expects is caught.
    EXPECT_EQ(ModalBox::PendingAnswers(), 0u);
    ModalBox::Reset();
  }

  static std::exception_ptr Failure(const char* message) {
    // CrashReporter::Handle takes the failure as an exception_ptr, so the message is wrapped in a
    // runtime_error first.
    return std::make_exception_ptr(std::runtime_error(message));
  }
  // Runs `step` in the loop of the next box or dialog that opens.
  void InNextDialog(std::function<void()> step) { dispatcher_.Post(std::move(step)); }

  ::qvr::test::TempDir folder_;
  // The log lives in the test's own temporary folder, so reports from different tests never mix.
  crash::BugReportLog log_{folder_.path() / "bugreport.txt"};
  win32_common::WindowDispatcher dispatcher_;
  gui::Watchdog watchdog_;
  int closes_ = 0;
  int restarts_ = 0;
  std::vector<BugMail> mails_;
  CrashDialogs dialogs_;
  crash::CrashReporter reporter_{log_, dialogs_};
};

TEST_F(CrashDialogsTest, BoxShowsTheErrorIconTitleTextAndTheFiveButtonsAndContinueGoesOn) {
  // No answer is queued in this test, so the box really opens; the posted step reads it from
  // inside the box's loop and then clicks "continue".
  std::wstring text;
  std::vector<std::wstring> buttons;
  bool icon = false;
  InNextDialog([&] {
    HWND box = gui::FindVisibleWindow(L"QVRemoteServer");
    ASSERT_NE(box, nullptr);
    text = WindowText(GetDlgItem(box, ModalBox::kChoiceTextId));
    icon = SendMessageW(GetDlgItem(box, ModalBox::kChoiceIconId), STM_GETICON, 0, 0) != 0;
    // Buttons are collected by consecutive ids until GetDlgItem finds none, so an extra button or
    // a gap in the ids changes the list.
    for (int id = ModalBox::kChoiceFirstButtonId; GetDlgItem(box, id) != nullptr; ++id) {
      buttons.push_back(WindowText(GetDlgItem(box, id)));
    }
    HWND go_on = GetDlgItem(box, ModalBox::kChoiceFirstButtonId + Index(Choice::kContinue));
    // A click is imitated by the WM_COMMAND with BN_CLICKED that a button sends its parent.
    PostMessageW(box, WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(go_on), BN_CLICKED),
                 reinterpret_cast<LPARAM>(go_on));
  });
  // Handle does not return until the box has been answered by the posted step.
  reporter_.Handle(Failure("Could not bind socket. Address and port are already in use."));
  EXPECT_EQ(text,
            L"An error occurred in the application.\n\n"
            L"Could not bind socket. Address and port are already in use.");
  EXPECT_TRUE(icon);
  EXPECT_EQ(buttons, (std::vector<std::wstring>{L"send bug report", L"show bug report",
                                                L"continue application", L"restart application",
                                                L"close application"}));
  EXPECT_EQ(closes_ + restarts_, 0);
  // The report line is matched together with its label's padding, so a change in the report's
  // layout fails here.
  EXPECT_NE(FileText(log_.file()).find("message   : Could not bind socket."), std::string::npos);
  EXPECT_FALSE(watchdog_.fired());
}

TEST_F(CrashDialogsTest, ButtonsLeadToContinueRestartOrClose) {
  const struct {
    int index;  // as the box answers: the button's place, -1 for a box closed otherwise
    int closes;
    int restarts;
  } cases[] = {
      {Index(Choice::kContinue), 0, 0},
      {Index(Choice::kRestart), 0, 1},
      {Index(Choice::kClose), 1, 0},
      {-1, 0, 0},
  };
  int n = 0;
  for (const auto& c : cases) {
    closes_ = restarts_ = 0;
    // One answer is queued per pass, so the box answers at once without a window, and no answer is
    // left over for the destructor's check.
    ModalBox::SetNextChoice(c.index);
    reporter_.Handle(Failure(("failure " + std::to_string(n++)).c_str()));
    EXPECT_EQ(closes_, c.closes) << c.index;
    EXPECT_EQ(restarts_, c.restarts) << c.index;
  }
  // Each Handle call asks the box exactly once, and the box records the question even when it is
  // answered in advance.
  ASSERT_EQ(ModalBox::AskedSoFar().size(), std::size(cases));
  EXPECT_EQ(ModalBox::AskedSoFar()[0].title, L"QVRemoteServer");
}

TEST_F(CrashDialogsTest, ShowBugReportShowsTheWholeReportReadOnlyThenAsksAgain) {
  // "show" opens the report dialog, which is not answered from the queue, so the posted step
  // closes it with OK; the box is then asked again and takes "continue".
  ModalBox::SetNextChoice(Index(Choice::kShow));
  ModalBox::SetNextChoice(Index(Choice::kContinue));
  std::string shown;
  bool read_only = false;
  InNextDialog([&] {
    HWND box = gui::FindVisibleWindow(L"QVRemoteServer");
    ASSERT_NE(box, nullptr);
    HWND report = GetDlgItem(box, IDC_REPORT_TEXT);
    // The edit shows lines with CR LF, so they are turned back to LF before being compared with
    // the file.
    shown = EditLines(report);
    read_only = (GetWindowLongPtrW(report, GWL_STYLE) & ES_READONLY) != 0;
    SendMessageW(GetDlgItem(box, IDOK), BM_CLICK, 0, 0);
  });
  reporter_.Handle(Failure("shown"));
  EXPECT_EQ(shown, FileText(log_.file()));
  EXPECT_NE(shown.find("message   : shown"), std::string::npos);
  EXPECT_TRUE(read_only);
  EXPECT_EQ(ModalBox::AskedSoFar().size(), 2u);  // asked again after the report
  EXPECT_FALSE(watchdog_.fired());
}

// Fills in the send assistant as a user would, then presses "send".
void FillInAndSend(bool attach_screenshot, bool* send_was_greyed) {
  HWND assistant = gui::FindVisibleWindow(L"send bug report");
  ASSERT_NE(assistant, nullptr);
  HWND send = GetDlgItem(assistant, IDOK);
  *send_was_greyed = !IsWindowEnabled(send);
  SetWindowTextW(GetDlgItem(assistant, IDC_edName), L"J\u00fcrgen");
  SetWindowTextW(GetDlgItem(assistant, IDC_edEmail), L"  juergen@example.org ");
  SetWindowTextW(GetDlgItem(assistant, IDC_edDescription), L"pressed Send\r\ntwice");
  if (!attach_screenshot) SendMessageW(GetDlgItem(assistant, IDC_cbScreenshot), BM_CLICK, 0, 0);
  SendMessageW(send, BM_CLICK, 0, 0);
}

TEST_F(CrashDialogsTest, SendHandsTheMailWithReportAndEightBitScreenshotToTheMailProgram) {
  ModalBox::SetNextChoice(Index(Choice::kSend));
  ModalBox::SetNextChoice(Index(Choice::kContinue));
  bool send_was_greyed = false;
  InNextDialog([&] { FillInAndSend(true, &send_was_greyed); });
  reporter_.Handle(Failure("mailed"));
  EXPECT_TRUE(send_was_greyed);
  ASSERT_EQ(mails_.size(), 1u);
  const BugMail& mail = mails_[0];
  EXPECT_EQ(mail.subject, "bug report");
  // rfind with position 0 is a prefix test: it returns 0 only when the body starts with this line.
  EXPECT_EQ(mail.body.rfind("please find the bug report attached\n", 0), 0u) << mail.body;
  // The name typed as wide text must reach the body as UTF-8.
  EXPECT_NE(mail.body.find("your name: J\xc3\xbcrgen\n"), std::string::npos);
  // The spaces around the typed address are trimmed away.
  EXPECT_NE(mail.body.find("your email: juergen@example.org\n"), std::string::npos);
  EXPECT_NE(mail.body.find("pressed Send\ntwice\n"), std::string::npos);
  // The whole report ends the body, after the sender's details.
  EXPECT_TRUE(mail.body.ends_with(FileText(log_.file())));
  const auto outbox = reporter_.OutboxFolder();
  // The attachments are copies placed in the reporter's outbox folder, with the report first and
  // the screenshot second.
  ASSERT_EQ(mail.attachments, (std::vector<std::filesystem::path>{outbox / "bugreport.txt",
                                                                  outbox / "screenshot.png"}));
  EXPECT_EQ(FileText(outbox / "bugreport.txt"), FileText(log_.file()));
  const PngFacts png = ReadPng(outbox / "screenshot.png");
  EXPECT_EQ(png.width, 64u);
  EXPECT_EQ(png.height, 48u);
  EXPECT_EQ(png.bit_depth, 8);
  EXPECT_EQ(png.colour_type, 3);
  // The gradient has 3072 colours, so the writer must build a palette. More than 16 entries shows
  // a full 8-bit palette rather than a 4-bit one.
  EXPECT_GT(png.palette_entries, 16u);
  EXPECT_LE(png.palette_entries, 256u);
  EXPECT_FALSE(watchdog_.fired());
}

TEST_F(CrashDialogsTest, ScreenshotCanBeLeftOut) {
  ModalBox::SetNextChoice(Index(Choice::kSend));
  ModalBox::SetNextChoice(Index(Choice::kContinue));
  bool send_was_greyed = false;
  InNextDialog([&] { FillInAndSend(false, &send_was_greyed); });
  reporter_.Handle(Failure("without picture"));
  ASSERT_EQ(mails_.size(), 1u);
  // With the screenshot box cleared, only the report is attached.
  ASSERT_EQ(mails_[0].attachments.size(), 1u);
  EXPECT_EQ(mails_[0].attachments[0].filename(), "bugreport.txt");
}

TEST_F(CrashDialogsTest, CancelledAssistantSendsNothingAndAsksAgain) {
  ModalBox::SetNextChoice(Index(Choice::kSend));
  ModalBox::SetNextChoice(Index(Choice::kContinue));
  InNextDialog([&] {
    HWND assistant = gui::FindVisibleWindow(L"send bug report");
    ASSERT_NE(assistant, nullptr);
    // Escape in the name field cancels the assistant: no mail is sent and the box is asked again.
    gui::PostKey(GetDlgItem(assistant, IDC_edName), VK_ESCAPE);
  });
  reporter_.Handle(Failure("not sent"));
  EXPECT_TRUE(mails_.empty());
  EXPECT_EQ(ModalBox::AskedSoFar().size(), 2u);
}

// Then posts a step to run inside Ask's message loop. Tests that never call Ask inspect the
// assistant's controls as construction left them.
class SendAssistantTest : public testing::Test {
 protected:
  void Then(std::function<void()> step) { dispatcher_.Post(std::move(step)); }
  HWND Item(int id) const { return assistant_.Item(id); }

  win32_common::WindowDispatcher dispatcher_;
  gui::Watchdog watchdog_;
  SendAssistant assistant_;
};

TEST_F(SendAssistantTest, AsksForNameEmailAndSituationWithTheModelsCaptions) {
  using Model = crash::SendAssistantModel;
  const auto wide = [](std::string_view text) { return win32_common::Utf8ToWide(text); };
  EXPECT_EQ(WindowText(assistant_.hwnd()), wide(Model::kTitle));
  EXPECT_EQ(WindowText(Item(IDC_NAME_LABEL)), wide(Model::kNameLabel));
  EXPECT_EQ(WindowText(Item(IDC_EMAIL_LABEL)), wide(Model::kEmailLabel));
  EXPECT_EQ(WindowText(Item(IDC_DESCRIPTION_LABEL)), wide(Model::kDescriptionLabel));
  EXPECT_EQ(WindowText(Item(IDC_cbScreenshot)), wide(Model::kScreenshotCaption));
  EXPECT_EQ(WindowText(Item(IDOK)), wide(Model::kSendCaption));
  EXPECT_EQ(WindowText(Item(IDCANCEL)), wide(Model::kCancelCaption));
  EXPECT_EQ(SendMessageW(Item(IDC_cbScreenshot), BM_GETCHECK, 0, 0), BST_CHECKED);
  EXPECT_TRUE(GetWindowLongPtrW(Item(IDC_edDescription), GWL_STYLE) & ES_MULTILINE);
  // "send" starts greyed because the email field starts empty.
  EXPECT_FALSE(IsWindowEnabled(Item(IDOK)));
}

TEST_F(SendAssistantTest, SendIsEnabledOnlyByAnAddressAndEnterWithoutOneKeepsTheDialogOpen) {
  std::vector<bool> enabled;
  bool open_after_enter = false;
  Then([&] {
    const HWND email = Item(IDC_edEmail);
    // An address of nothing but blanks counts as no address.
    SetWindowTextW(email, L" \t ");
    enabled.push_back(IsWindowEnabled(Item(IDOK)) != FALSE);
    gui::PostKey(email, VK_RETURN);
    // Posted after the key, so this step runs once Enter has been handled; Enter without an
    // address must leave the dialog open.
    Then([&, email] {
      open_after_enter = assistant_.IsOpen();
      SetWindowTextW(email, L"a@b");
      enabled.push_back(IsWindowEnabled(Item(IDOK)) != FALSE);
      SetWindowTextW(email, L"");
      enabled.push_back(IsWindowEnabled(Item(IDOK)) != FALSE);
      SetWindowTextW(email, L"\u3000x@y.z\u3000");
      enabled.push_back(IsWindowEnabled(Item(IDOK)) != FALSE);
      gui::PostKey(email, VK_RETURN);
    });
  });
  // Ask returns after the second Enter, since an address is now present.
  const std::optional<crash::SenderDetails> details = assistant_.Ask();
  EXPECT_EQ(enabled, (std::vector<bool>{false, true, false, true}));
  EXPECT_TRUE(open_after_enter);
  ASSERT_TRUE(details.has_value());
  EXPECT_EQ(details->email, "x@y.z");
  EXPECT_TRUE(details->attach_screenshot);
  EXPECT_FALSE(watchdog_.fired());
}

TEST_F(SendAssistantTest, CancelButtonAndCloseBoxGiveNothing) {
  Then([&] {
    SetWindowTextW(Item(IDC_edEmail), L"a@b");
    SendMessageW(Item(IDCANCEL), BM_CLICK, 0, 0);
  });
  // Cancel gives no details even with a valid address typed. The same assistant is then asked a
  // second time, closed through its close box.
  EXPECT_EQ(assistant_.Ask(), std::nullopt);
  Then([&] { PostMessageW(assistant_.hwnd(), WM_CLOSE, 0, 0); });
  EXPECT_EQ(assistant_.Ask(), std::nullopt);
}

TEST(ScreenPictureTest, WholeScreenIsCopiedAndWrittenAsAnEightBitPng) {
  const std::unique_ptr<ScreenPicture> screen = ScreenPicture::GrabWholeScreen();
  ASSERT_NE(screen, nullptr);
  // The grab covers the virtual screen, the rectangle spanning all monitors, not just the primary
  // one.
  EXPECT_EQ(screen->width(), GetSystemMetrics(SM_CXVIRTUALSCREEN));
  EXPECT_EQ(screen->height(), GetSystemMetrics(SM_CYVIRTUALSCREEN));
  ::qvr::test::TempDir folder;
  // The file name holds a non-ASCII letter, so saving must pass the path as wide text.
  const auto file = folder.path() / L"sch\u00f6n.png";
  ASSERT_TRUE(screen->SaveAsPng(file));
  const PngFacts png = ReadPng(file);
  EXPECT_EQ(png.width, static_cast<std::uint32_t>(screen->width()));
  EXPECT_EQ(png.height, static_cast<std::uint32_t>(screen->height()));
  EXPECT_EQ(png.bit_depth, 8);
  EXPECT_EQ(png.colour_type, 3);
}

TEST(ScreenPictureTest, PictureThatCannotBeWrittenLeavesNoFile) {
  ::qvr::test::TempDir folder;
  const auto file = folder.path() / "missing folder" / "screenshot.png";
  // Saving into a folder that does not exist fails, and leaves no partial file behind.
  EXPECT_FALSE(Gradient(8, 8)->SaveAsPng(file));
  EXPECT_FALSE(std::filesystem::exists(file));
  // An 8 by 8 picture needs 256 bytes at four per pixel, so a 10-byte buffer is refused at
  // construction.
  EXPECT_THROW(ScreenPicture(8, 8, std::vector<std::uint8_t>(10)), std::invalid_argument);
}

// What the fake MAPISendMailW was handed.
struct MapiCall {
  int calls = 0;
  ULONG flags = 0;
  ULONG_PTR session = 1;
  std::wstring subject;
  std::wstring body;
  ULONG recipients = 99;
  std::vector<std::wstring> paths;
  std::vector<std::wstring> names;
  std::vector<ULONG> positions;
};
// Kept global because the fake is a plain function pointer and has no other way to report back;
// tests reset it before use.
MapiCall mapi_call;
ULONG mapi_answer = kMapiSuccess;

// Copies every string into owned storage, so the call can still be checked after the message it
// was handed is gone.
ULONG WINAPI FakeMapiSendMail(ULONG_PTR session, ULONG_PTR, WideMapiMessage* message, ULONG flags,
                              ULONG) {
  ++mapi_call.calls;
  mapi_call.session = session;
  mapi_call.flags = flags;
  mapi_call.subject = message->subject;
  mapi_call.body = message->note_text;
  mapi_call.recipients = message->recipient_count;
  for (ULONG i = 0; i < message->file_count; ++i) {
    mapi_call.paths.emplace_back(message->files[i].path_name);
    mapi_call.names.emplace_back(message->files[i].file_name);
    mapi_call.positions.push_back(message->files[i].position);
  }
  return mapi_answer;
}

TEST(MailProgramTest, SimpleMapiGetsSubjectBodyAndAttachmentsAndNoRecipient) {
  // The wide message struct must have the same size as the twelve pointer-sized fields
  // MAPISendMailW reads.
  static_assert(sizeof(WideMapiMessage) == 12 * sizeof(void*), "MapiMessageW's layout");
  mapi_call = {};
  const BugMail mail{"bug report",
                     "please find the bug report attached\n\nyour name: J\xc3\xbcrgen\n",
                     {"C:\\data\\outbox\\bugreport.txt", "C:\\data\\outbox\\screenshot.png"}};
  EXPECT_EQ(SendThroughMapi(&FakeMapiSendMail, mail, nullptr), kMapiSuccess);
  EXPECT_EQ(mapi_call.calls, 1);
  EXPECT_EQ(mapi_call.session, 0u);
  // Both dialog and logon UI are requested, so the mail program shows the mail and the user sends
  // it from there.
  EXPECT_EQ(mapi_call.flags, 0x00000008u | 0x00000001u);  // MAPI_DIALOG | MAPI_LOGON_UI
  EXPECT_EQ(mapi_call.subject, L"bug report");
  // The body's LF line ends arrive as CR LF, and the UTF-8 name arrives as wide text.
  EXPECT_EQ(mapi_call.body,
            L"please find the bug report attached\r\n\r\nyour name: J\u00fcrgen\r\n");
  EXPECT_EQ(mapi_call.recipients, 0u);
  EXPECT_EQ(mapi_call.paths, (std::vector<std::wstring>{L"C:\\data\\outbox\\bugreport.txt",
                                                        L"C:\\data\\outbox\\screenshot.png"}));
  EXPECT_EQ(mapi_call.names, (std::vector<std::wstring>{L"bugreport.txt", L"screenshot.png"}));
  // Position -1 for each attachment, paired with the display name taken from the path's last part.
  EXPECT_EQ(mapi_call.positions,
            (std::vector<ULONG>{static_cast<ULONG>(-1), static_cast<ULONG>(-1)}));
}

TEST(MailProgramTest, MapiTakesTheMailElseTheMailtoLinkGoesToTheShell) {
  const BugMail mail{"bug report", "line one\nJ\xc3\xbcrgen & co", {"C:\\x\\bugreport.txt"}};
  const std::wstring link =
      L"mailto:?subject=bug%20report&body=line%20one%0AJ%C3%BCrgen%20%26%20co";
  const struct {
    const char* what;
    bool mail_program;
    ULONG answer;  // MAPI's
    bool link_opened;
  } cases[] = {
      {"no mail program", false, kMapiSuccess, true},
      {"MAPI sent it", true, kMapiSuccess, false},
      {"the user cancelled in the mail program", true, kMapiUserAbort, false},
      {"MAPI failed (MAPI_E_FAILURE)", true, 2, true},
      {"MAPI refused (MAPI_E_NOT_SUPPORTED)", true, 26, true},
  };
  for (const auto& c : cases) {
    mapi_call = {};
    mapi_answer = c.answer;
    std::vector<std::wstring> opened;
    SendWithMailProgram(mail, {.mapi = [&]() -> MapiSendMailW {
                                 return c.mail_program ? &FakeMapiSendMail : nullptr;
                               },
                               .open_link = [&](const std::wstring& l) { opened.push_back(l); }});
    EXPECT_EQ(mapi_call.calls, c.mail_program ? 1 : 0) << c.what;
    EXPECT_EQ(opened, c.link_opened ? std::vector<std::wstring>{link} : std::vector<std::wstring>{})
        << c.what;
  }
  // Restores the global answer so later tests see success.
  mapi_answer = kMapiSuccess;
}

TEST(MailProgramTest, RegisteredMailProgramOffersSimpleMapi) {
  // Wine registers its own provider (winemapi, which hands the mail to xdg-email); a bare
  // Windows without a mail program registers none.
  HKEY key = nullptr;
  const bool registered = RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"Software\\Clients\\Mail", 0, KEY_READ,
                                        &key) == ERROR_SUCCESS;
  if (key != nullptr) RegCloseKey(key);
  // On a machine with no registered mail program there is nothing to look up, so the test is
  // skipped rather than failed.
  if (!registered) GTEST_SKIP() << "no mail program is registered on this machine";
  EXPECT_NE(RegisteredMapi(), nullptr);
}

}  // namespace
}  // namespace qvr::server::win32
