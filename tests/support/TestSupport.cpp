#include "TestSupport.h"

#include "common/Settings.h"
#include "db/Database.h"

#include <QAction>
#include <QDir>
#include <QTest>

bool ScriptedPrompts::confirm(const QString &question)
{
    questions << question;
    return confirmAnswers.isEmpty() ? false : confirmAnswers.takeFirst();
}

std::optional<QString> ScriptedPrompts::openFile(const FileDialog &dialog)
{
    openDialogs << dialog;
    return openAnswers.isEmpty() ? std::nullopt : openAnswers.takeFirst();
}

std::optional<QString> ScriptedPrompts::saveFile(const FileDialog &dialog)
{
    saveDialogs << dialog;
    return saveAnswers.isEmpty() ? std::nullopt : saveAnswers.takeFirst();
}

WindowFixture::WindowFixture() : m_oldCurrent(QDir::currentPath())
{
    QDir::setCurrent(m_dir.path());
    m_window = std::make_unique<TForm_Glavn>();
    auto prompts = std::make_unique<ScriptedPrompts>();
    m_prompts = prompts.get();
    m_window->setPrompts(std::move(prompts));
}

WindowFixture::~WindowFixture()
{
    m_window.reset();
    QDir::setCurrent(m_oldCurrent);
}

void WindowFixture::show()
{
    m_window->resize(1600, 900);
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
}

void WindowFixture::createDatabase()
{
    Database::create(databasePath(), Settings::databasePassword());
}

void WindowFixture::connectDatabase()
{
    createDatabase();
    m_window->Соединить->trigger();
    QVERIFY2(m_prompts->errors.isEmpty(), qPrintable(m_prompts->errors.join('\n')));
    QVERIFY(m_window->ADOConnection1);
    m_prompts->informations.clear();
}
