// The Preferences window: addresses checked as typed, values kept in the
// settings store, the environment's overrides said beside their fields, and
// the services tested from it.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>

#include "history/history_store.h"
#include "loopback/script_server.h"
#include "results/settings_store.h"
#include "support/scoped_env.h"
#include "ui/forms/PreferencesForm.h"
#include "ui/history/HistoryForm.h"
#include "ui/platform/Prompts.h"
#include "ui_window.h"

using namespace Qt::StringLiterals;

namespace vx::ui {
namespace {

// Acts on the Preferences window once it is shown modally.
void WhenPreferencesShow(TForm1& w, std::function<void(TPreferencesForm&)> act) {
    auto* timer = new QTimer(&w);
    timer->setInterval(5);
    QObject::connect(timer, &QTimer::timeout, [timer, act, &w] {
        TPreferencesForm* form = w.PreferencesForm();
        if (!form || !form->isVisible()) return;
        timer->stop();
        timer->deleteLater();
        act(*form);
    });
    timer->start();
}

template <typename T>
T* Child(QWidget& form, const char* name) {
    auto* child = form.findChild<T*>(QString::fromLatin1(name));
    EXPECT_NE(child, nullptr) << name;
    return child;
}

TEST(Preferences, AddressesCheckedAsTypedAndKeptOnOk) {
    Window k;
    struct Typed {
        const char* text;
        bool fine;
    } typed[] = {{"ftp://search.example", false},
                 {"search.example:0", false},
                 {":8080", false},
                 {"search.example:8080", true}};
    WhenPreferencesShow(k.w, [&](TPreferencesForm& f) {
        auto* edit = Child<QLineEdit>(f, "SearchHostEdit");
        auto* problem = Child<QLabel>(f, "SearchHostProblem");
        auto* ok = Child<QPushButton>(f, "OkButton");
        for (const Typed& t : typed) {
            edit->selectAll();
            QTest::keyClicks(edit, QString::fromLatin1(t.text));
            EXPECT_EQ(problem->text().isEmpty(), t.fine) << t.text;
            EXPECT_EQ(ok->isEnabled(), t.fine) << t.text;
        }
        Child<QSpinBox>(f, "Retries")->setValue(4);
        Child<QSpinBox>(f, "MovePlaces")->setValue(7);
        Child<QCheckBox>(f, "KeepHistory")->setChecked(false);
        QTest::mouseClick(ok, Qt::LeftButton);
    });
    TriggerAction(k.w, "Preferences1");
    SettingsStore store(k.dir.File("settings.reg"));
    const Preferences saved = LoadPreferences(store);
    EXPECT_EQ(saved.searchHost, "search.example:8080");
    EXPECT_EQ(saved.retries, 4);
    EXPECT_EQ(saved.movePlaces, 7);
    EXPECT_FALSE(saved.keepHistory);

    // Cancel keeps nothing of what was typed.
    WhenPreferencesShow(k.w, [](TPreferencesForm& f) {
        Child<QSpinBox>(f, "Retries")->setValue(1);
        QTest::mouseClick(Child<QPushButton>(f, "CancelButton"), Qt::LeftButton);
    });
    TriggerAction(k.w, "Preferences1");
    EXPECT_EQ(LoadPreferences(store).retries, 4);
}

// A shared history is chosen by its URL; one that holds a password is never
// written to the settings file, and Test says what reaching it found.
TEST(Preferences, ASharedHistoryIsChosenWithoutItsPassword) {
    Window k;
    const auto choose = [&k](const QString& url) {
        WhenPreferencesShow(k.w, [url](TPreferencesForm& f) {
            Child<QComboBox>(f, "HistoryWhere")->setCurrentIndex(1);
            EXPECT_TRUE(Child<QLineEdit>(f, "HistoryUrl")->isEnabled());
            Child<QLineEdit>(f, "HistoryUrl")->setText(url);
            QTest::mouseClick(Child<QPushButton>(f, "TestHistory"), Qt::LeftButton);
            // Said at once; the answer follows without holding the dialog.
            auto* said = Child<QLabel>(f, "HistoryWhereResult");
            EXPECT_EQ(said->text(), u"Testing\u2026"_s);
            for (int waited = 0; waited < 10000 && said->text() == u"Testing\u2026"_s; waited += 20)
                QTest::qWait(20);
            EXPECT_TRUE(said->text().contains(u"refused"_s) ||
                        said->text().contains(u"cannot be reached"_s))
                << said->text().toStdString();
            QTest::mouseClick(Child<QPushButton>(f, "OkButton"), Qt::LeftButton);
        });
        TriggerAction(k.w, "Preferences1");
    };
    SettingsStore store(k.dir.File("settings.reg"));
    choose(u"postgresql://ann:made-up-secret@127.0.0.1:1/team"_s);
    EXPECT_EQ(LoadPreferences(store).historyUrl, "");
    EXPECT_EQ(vx::testing::ReadFile(k.dir.File("settings.reg")).find("made-up-secret"),
              std::string::npos);
    choose(u"postgresql://ann@127.0.0.1:1/team"_s);
    EXPECT_EQ(LoadPreferences(store).historyUrl, "postgresql://ann@127.0.0.1:1/team");
    EXPECT_EQ(k.w.HistoryWhere(), "postgresql://ann@127.0.0.1:1/team");
}

// A value the environment sets is said beside its field; the others are not.
TEST(Preferences, TheEnvironmentsOverridesAreShown) {
    Window k;
    vx::testing::ScopedEnv search("VEXORIN_SEARCH_HOST", "env.example:81");
    vx::testing::ScopedEnv parallel("VEXORIN_PARALLEL", "1");
    TPreferencesForm form(k.forms.store);
    auto* searchNote = Child<QLabel>(form, "SearchHostEditOverride");
    EXPECT_FALSE(searchNote->isHidden());
    EXPECT_EQ(searchNote->text(),
              u"Set for this session by VEXORIN_SEARCH_HOST (change it there)"_s);
    EXPECT_EQ(searchNote->toolTip(), u"VEXORIN_SEARCH_HOST=env.example:81"_s);
    // One row at a time from above, the suite's short fetches; retries not
    // set, so not overridden.
    EXPECT_FALSE(Child<QLabel>(form, "ParallelLookupsOverride")->isHidden());
    EXPECT_TRUE(Child<QLabel>(form, "FetchSecondsOverride")->toolTip().contains(u"=3000"_s));
    EXPECT_TRUE(Child<QLabel>(form, "ConnectSecondsOverride")->isHidden());
    EXPECT_TRUE(Child<QLabel>(form, "RetriesOverride")->isHidden());
}

// Test asks each service a real question, off the GUI thread, and says in
// words what came: a healthy service's answer, a refused connection, a
// service that is no search service; a new opening starts clean.
TEST(Preferences, TestSaysHowEachServiceAnswersInWords) {
    Services services;
    const std::string good = std::getenv("VEXORIN_SUGGEST_HOST");
    const std::string refused = "127.0.0.1:" + std::to_string(vx::testing::UnusedLoopbackPort());
    vx::testing::ScriptServer notFound(
        {vx::testing::Step::Bytes("HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\n\r\n")});
    const std::string other = "127.0.0.1:" + std::to_string(notFound.port());
    struct Case {
        std::string suggest, search;
        const char *suggestSays, *searchSays;
    } cases[] = {
        {good, refused, "Suggestion service: Answered in ",
         "Search service: Refused the connection: is the service running at 127.0.0.1:"},
        // A healthy server's 404: not called a result.
        {good, other, " suggestions",
         "Search service: Answered \u201c404 Not Found\u201d: is this the search service?"},
        {good, good, " suggestions", " pages hold \u201ctest\u201d"},
    };
    Window k;
    for (const Case& c : cases) {
        vx::testing::ScopedEnv suggest("VEXORIN_SUGGEST_HOST", c.suggest);
        vx::testing::ScopedEnv search("VEXORIN_SEARCH_HOST", c.search);
        TPreferencesForm form(k.forms.store);
        QTest::mouseClick(Child<QPushButton>(form, "TestButton"), Qt::LeftButton);
        auto* result = Child<QLabel>(form, "TestResult");
        for (int i = 0; i < 300 && !result->text().contains(u"Search service:"_s); ++i)
            QTest::qWait(10);
        const QString text = result->text();
        EXPECT_TRUE(text.contains(QString::fromUtf8(c.suggestSays))) << text.toStdString();
        EXPECT_TRUE(text.contains(QString::fromUtf8(c.searchSays))) << text.toStdString();
        EXPECT_FALSE(text.contains(u"Socket Error"_s)) << text.toStdString();
        form.SetValues(LoadPreferences(k.forms.store));
        EXPECT_EQ(result->text(), QString());  // as a new opening does
    }
}

// A search API chosen in Preferences: a missing secret is said there and
// at Start, changing nothing; with its secret the rows are the classic ones.
TEST(Preferences, AProfileServiceChosenHereResearches) {
    Services services;
    const std::string base = std::string("http://") + std::getenv("VEXORIN_SEARCH_HOST");
    Window k;
    WhenDialogShows(
        [](TStartForm& d) { Investigate(d, u"garden tools"_s, u"example.com"_s, 2, 6); }, k.d);
    ClickButton(k.w, "BitBtn2");
    std::vector<std::vector<std::string>> classic;
    for (int i = 0; i < k.w.Table().Count(); ++i) classic.push_back(k.w.Table().At(i).Columns());
    ASSERT_EQ(classic.size(), 6u);
    k.w.Table().Clear();

    QString note;
    WhenPreferencesShow(k.w, [&](TPreferencesForm& f) {
        auto* combo = Child<QComboBox>(f, "SearchProfile");
        EXPECT_GE(combo->findText(u"serpapi"_s), 0);
        EXPECT_LT(combo->findText(u"google-ads"_s), 0);  // it gives no searches
        combo->setCurrentText(QString::fromStdString("serpapi@" + base));
        note = Child<QLabel>(f, "ServicesNote")->text();
        EXPECT_EQ(Child<QComboBox>(f, "SecretName")->currentText(), u"serpapi_key"_s);
        QTest::mouseClick(Child<QPushButton>(f, "OkButton"), Qt::LeftButton);
    });
    TriggerAction(k.w, "Preferences1");
    EXPECT_TRUE(note.contains(u"needs the secret serpapi_key"_s)) << note.toStdString();
    WhenDialogShows(
        [](TStartForm& d) { Investigate(d, u"garden tools"_s, u"example.com"_s, 2, 6); }, k.d);
    ClickButton(k.w, "BitBtn2");
    EXPECT_EQ(k.w.Table().Count(), 0);
    EXPECT_TRUE(k.w.StatusText().startsWith(u"Cannot research: the service profile \"serpapi\""_s))
        << k.w.StatusText().toStdString();

    vx::testing::ScopedEnv secret("VEXORIN_SECRET_SERPAPI_KEY", "made-up-serpapi-key");
    // Only the API's address answers searches now.
    vx::testing::ScopedEnv noClassic("VEXORIN_SEARCH_HOST", "127.0.0.1:1");
    WhenDialogShows(
        [](TStartForm& d) { Investigate(d, u"garden tools"_s, u"example.com"_s, 2, 6); }, k.d);
    ClickButton(k.w, "BitBtn2");
    std::vector<std::vector<std::string>> viaApi;
    for (int i = 0; i < k.w.Table().Count(); ++i) viaApi.push_back(k.w.Table().At(i).Columns());
    EXPECT_EQ(viaApi, classic);
    EXPECT_FALSE(k.w.StatusText().contains(u"made-up"_s));
}

// A shared history's password is kept like a service's secret.
TEST(Preferences, ASharedHistorysPasswordIsAmongTheSecrets) {
    Window k;
    TPreferencesForm form(k.forms.store);
    auto* names = Child<QComboBox>(form, "SecretName");
    Child<QComboBox>(form, "HistoryWhere")->setCurrentIndex(1);
    EXPECT_GE(names->findText(u"history_password"_s), 0);
    EXPECT_TRUE(names->isEnabled());
    Child<QComboBox>(form, "HistoryWhere")->setCurrentIndex(0);
    EXPECT_LT(names->findText(u"history_password"_s), 0);
}

// A history moved in Preferences reaches the open History window at once.
TEST(Preferences, AMovedHistoryReachesTheOpenHistoryWindow) {
    Window k;
    vx::testing::ScopedEnv data("XDG_DATA_HOME", k.dir.path());
    TriggerAction(k.w, "History1");
    auto* status = k.w.HistoryForm()->findChild<QLabel*>(u"HistoryStatus"_s);
    EXPECT_EQ(status->text(), u"No runs recorded yet"_s);
    const QString away =
        u"postgresql://ann@127.0.0.1:%1/team"_s.arg(vx::testing::UnusedLoopbackPort());
    WhenPreferencesShow(k.w, [away](TPreferencesForm& f) {
        Child<QComboBox>(f, "HistoryWhere")->setCurrentIndex(1);
        Child<QLineEdit>(f, "HistoryUrl")->setText(away);
        QTest::mouseClick(Child<QPushButton>(f, "OkButton"), Qt::LeftButton);
    });
    TriggerAction(k.w, "Preferences1");
    for (int waited = 0; waited < 10000 && !status->text().contains(u"shown"_s); waited += 20)
        QTest::qWait(20);
    EXPECT_TRUE(status->text().contains(u"cannot be reached"_s)) << status->text().toStdString();
}

// Clear history asks first, and only Yes empties it.
TEST(Preferences, ClearHistoryAsksFirst) {
    Window k;
    vx::testing::ScopedEnv data("XDG_DATA_HOME", k.dir.path());
    HistoryRun run;
    run.started = "2026-12-07T10:00:00Z";
    HistoryStore(HistoryStore::DefaultPath(), HistoryStore::Use::Write)
        .Record(run, {ResultRow("t", {"1", "2", "3", "4", "5%", "6"}, true)});
    TPreferencesForm form(k.forms.store);
    for (const auto answer : {Prompts::Answer::No, Prompts::Answer::Yes}) {
        Prompts::AnswerNext next(answer);
        QTest::mouseClick(Child<QPushButton>(form, "ClearHistory"), Qt::LeftButton);
        EXPECT_TRUE(next.Used());
        EXPECT_EQ(HistoryStore(HistoryStore::DefaultPath()).Runs().empty(),
                  answer == Prompts::Answer::Yes);
    }
    EXPECT_EQ(Child<QLabel>(form, "HistoryResult")->text(), u"History cleared"_s);
}

}  // namespace
}  // namespace vx::ui
