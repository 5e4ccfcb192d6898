#include "tests/support/scriptedplatform.h"

#include <QCoreApplication>

namespace {

QString KindName(ScriptedPlatform::Kind kind)
{
    switch (kind) {
    case ScriptedPlatform::Kind::Warning: return QStringLiteral("warning");
    case ScriptedPlatform::Kind::Question: return QStringLiteral("question");
    case ScriptedPlatform::Kind::OpenDialog: return QStringLiteral("open dialog");
    case ScriptedPlatform::Kind::SaveDialog: return QStringLiteral("save dialog");
    }
    return {};
}

bool IsMessage(ScriptedPlatform::Kind kind)
{
    return kind == ScriptedPlatform::Kind::Warning || kind == ScriptedPlatform::Kind::Question;
}

}  // namespace

void ScriptedPlatform::ExpectWarning(const QString& text)
{
    m_queue.append({Kind::Warning, text, Answer::Ok, {}});
}

void ScriptedPlatform::ExpectQuestion(const QString& text, Answer answer)
{
    m_queue.append({Kind::Question, text, answer, {}});
}

void ScriptedPlatform::ExpectOpenDialog(const QString& chosenPath)
{
    m_queue.append({Kind::OpenDialog, {}, Answer::Ok, chosenPath});
}

void ScriptedPlatform::ExpectSaveDialog(const QString& chosenPath)
{
    m_queue.append({Kind::SaveDialog, {}, Answer::Ok, chosenPath});
}

bool ScriptedPlatform::Take(Kind kind, const QString& text, Expected& out)
{
    m_records.append({kind, QCoreApplication::applicationName(), text});
    if (m_queue.isEmpty()) {
        m_failures.append(QStringLiteral("unexpected %1: %2").arg(KindName(kind), text));
        return false;
    }
    const Expected next = m_queue.first();
    if (next.kind != kind || (IsMessage(kind) && next.text != text)) {
        m_failures.append(QStringLiteral("expected %1 \"%2\", got %3 \"%4\"")
                              .arg(KindName(next.kind), next.text, KindName(kind), text));
        return false;
    }
    m_queue.removeFirst();
    out = next;
    return true;
}

void ScriptedPlatform::ShowWarning(QWidget*, const QString& text)
{
    Expected expected;
    Take(Kind::Warning, text, expected);
}

Platform::Answer ScriptedPlatform::AskYesNoCancel(QWidget*, const QString& text)
{
    Expected expected;
    return Take(Kind::Question, text, expected) ? expected.answer : Answer::Cancel;
}

QString ScriptedPlatform::GetOpenPdfPath(QWidget*)
{
    Expected expected;
    return Take(Kind::OpenDialog, {}, expected) ? expected.path : QString();
}

QString ScriptedPlatform::GetSavePdfPath(QWidget*, const QString& suggestedName)
{
    Expected expected;
    return Take(Kind::SaveDialog, suggestedName, expected) ? expected.path : QString();
}

QString ScriptedPlatform::Verify() const
{
    QStringList problems = m_failures;
    for (const Expected& left : m_queue)
        problems.append(QStringLiteral("never shown: %1 \"%2\"").arg(KindName(left.kind), left.text));
    return problems.join(QLatin1Char('\n'));
}

void ScriptedPlatform::Reset()
{
    m_queue.clear();
    m_records.clear();
    m_failures.clear();
}
