// The fatal-error box on the offscreen platform: critical icon, one OK, the caption "错误", no
// owner; dismissed, the program ends with exit code -1 (255 to the shell).
#include <unistd.h>
#include <QMessageBox>
#include <cstdio>

#include "app/os_host.h"
#include "app_driver.h"
#include "ui/fatal_error.h"

namespace quwei::ui::qt::testing {
namespace {

// Checks the box on the screen, then presses its OK; what is wrong goes to `report`.
void CheckAndDismissTheBox(const QString& expectedText, void (*report)(const char* what)) {
  QMetaObject::invokeMethod(
      qApp,
      [expectedText, report] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box) return report("not shown");
        if (box->windowTitle() != Utf8("错误")) report("caption");
        if (box->icon() != QMessageBox::Critical) report("icon");
        if (box->standardButtons() != QMessageBox::Ok) report("buttons");
        if (box->parentWidget()) report("owner");
        if (box->text() != expectedText) report(qPrintable(box->text()));
        box->button(QMessageBox::Ok)->click();
      },
      Qt::QueuedConnection);
}

void Fail(const char* what) {
  ADD_FAILURE() << "error box: " << what;
}

// In a death test the process is all there is to report through: it ends with 3.
void End(const char* what) {
  std::fprintf(stderr, "error box: %s\n", what);
  std::fflush(stderr);
  _exit(3);
}

TEST(ErrorBox, ShowsTheMessageAndReturnsWhenDismissed) {
  QtToolkit toolkit;
  CheckAndDismissTheBox(Utf8("错误信息：\n载入启动窗口失败"), Fail);
  toolkit.ShowErrorBox(
      GbkView("\xB4\xED\xCE\xF3\xD0\xC5\xCF\xA2\xA3\xBA\r\n\xD4\xD8\xC8\xEB\xC6\xF4\xB6\xAF"
              "\xB4\xB0\xBF\xDA\xCA\xA7\xB0\xDC"),
      GbkView("\xB4\xED\xCE\xF3"));
}

TEST(ErrorBoxDeathTest, AFatalErrorEndsTheProgramWithMinusOne) {
  EXPECT_EXIT(
      {
        QtToolkit toolkit;
        Application application(toolkit, app::OsHost(), {});
        CheckAndDismissTheBox(Utf8("运行时出错!\n\n错误信息：分配 123 字节内存失败!\n"), End);
        application.FatalError(OutOfMemoryMessage(123), 0);
      },
      ::testing::ExitedWithCode(255), "");
}

}  // namespace
}  // namespace quwei::ui::qt::testing
