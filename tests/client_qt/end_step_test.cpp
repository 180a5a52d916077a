// The tray program's end step: the settings file is written; when it cannot be, the error
// box says so and the end goes on.
#include "client/qt/end_step.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "qt_common/message_box.h"
#include "tests/support/files.h"
#include "tests/support/temp_dir.h"

namespace qvr::client::qt {
namespace {

class ClientEndStepTest : public ::testing::Test {
 protected:
  ClientEndStepTest() { qt_common::MessageBox::Reset(); }
  ~ClientEndStepTest() override { qt_common::MessageBox::Reset(); }

  std::filesystem::path Folder() const { return dirs_.data_dir() / "Quelvane" / "Remote Sender"; }

  test::IsolatedUserDirs dirs_;
};

TEST_F(ClientEndStepTest, WritesTheFileWithoutABox) {
  client::SettingsStore store;
  store.settings().SetHost(u"pc-buehne");
  SaveSettingsAtEnd(store);
  const std::string text = test::ReadFile(Folder() / "RemoteSender.cfg");
  EXPECT_NE(text.find("  Host = 'pc-buehne'\r\n"), std::string::npos) << text;
  EXPECT_TRUE(qt_common::MessageBox::AskedSoFar().empty());
}

TEST_F(ClientEndStepTest, FileThatCannotBeWrittenIsReportedInTheErrorBox) {
  // A plain file where the settings folder belongs: neither the folder nor the file can be
  // made.
  std::filesystem::create_directories(Folder().parent_path());
  test::WriteFile(Folder(), "in the way");
  client::SettingsStore store;
  qt_common::MessageBox::SetNextAnswer(QMessageBox::Ok);
  SaveSettingsAtEnd(store);
  ASSERT_EQ(qt_common::MessageBox::AskedSoFar().size(), 1u);
  const auto& box = qt_common::MessageBox::AskedSoFar().front();
  EXPECT_EQ(box.title, QStringLiteral("client_qt_test"));
  EXPECT_TRUE(box.text.startsWith(QStringLiteral("Cannot create file"))) << box.text.toStdString();
  EXPECT_TRUE(box.text.endsWith(QStringLiteral("."))) << box.text.toStdString();
  EXPECT_EQ(qt_common::MessageBox::PendingAnswers(), 0u);
}

}  // namespace
}  // namespace qvr::client::qt
