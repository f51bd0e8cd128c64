#include "ui/UpdateRequiredAlert.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDesktopServices>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>

namespace quillfern::ui {
namespace {

class OpenedUrls : public QObject {
    Q_OBJECT

public:
    QList<QUrl> opened;

public slots:
    void open(const QUrl &address) { opened << address; }
};

struct AlertCase {
    const char *name;
    QMessageBox::ButtonRole pressed;
    std::optional<QUrl> store;
    QList<QUrl> opened;
};

class UpdateRequiredAlertTest : public ::testing::TestWithParam<AlertCase> {};

// Runs the alert inside the application's own loop, as at launch, and
// presses one of its buttons. The loop ends only if the alert asks the
// application to quit.
TEST_P(UpdateRequiredAlertTest, OpensTheStoreOnlyFromTheUpdateButtonAndAlwaysQuits)
{
    OpenedUrls urls;
    QDesktopServices::setUrlHandler(QStringLiteral("https"), &urls, "open");
    const l10n::MacLocalizationManager texts({QStringLiteral("en")}, QStringLiteral(":/l10n"),
                                             QStringLiteral("https://quillfern.example"));
    QStringList shown;

    QTimer presser;
    QObject::connect(&presser, &QTimer::timeout, [&] {
        auto *alert = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (!alert) {
            return;
        }
        presser.stop();
        shown << alert->text() << alert->informativeText();
        for (QAbstractButton *button : alert->buttons()) {
            shown << button->text();
            if (alert->buttonRole(button) == GetParam().pressed) {
                QTimer::singleShot(0, button, &QAbstractButton::click);
            }
        }
    });
    presser.start(20);
    QTimer::singleShot(0, [&] { showUpdateRequiredAlert(texts, GetParam().store); });
    QTimer::singleShot(10000, [] { QCoreApplication::exit(99); });

    EXPECT_EQ(QApplication::exec(), 0) << "the alert did not quit";
    EXPECT_EQ(urls.opened, GetParam().opened);
    EXPECT_EQ(shown, (QStringList{"Update required", texts.localizedString(QStringLiteral("update.body")),
                                  "Get the update", "Quit"}));
    QDesktopServices::unsetUrlHandler(QStringLiteral("https"));
}

const QUrl store(QStringLiteral("https://store.example/quillfern"));

INSTANTIATE_TEST_SUITE_P(Buttons, UpdateRequiredAlertTest,
                         ::testing::Values(AlertCase{"UpdateWithStore", QMessageBox::AcceptRole, store, {store}},
                                           AlertCase{"UpdateWithoutStore", QMessageBox::AcceptRole, std::nullopt, {}},
                                           AlertCase{"QuitWithStore", QMessageBox::RejectRole, store, {}}),
                         [](const auto &info) { return std::string(info.param.name); });

} // namespace
} // namespace quillfern::ui

#include "UpdateRequiredAlertTest.moc"
