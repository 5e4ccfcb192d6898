/*
 * Builds a tool bar strip with one message, an action button and a close button, and shows or
 * hides it as a whole. ShowMessage replaces the text, the button label and the stored callback
 * together, so an earlier message's callback is dropped without running. Both buttons go through
 * Close, which clears the callback and hides the bar.
 */
#include "app/infobar.h"

#include <QAction>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QToolButton>

namespace {
const QColor kBackground(255, 248, 214);  // a pale yellow that reads as a notice, not an error
}  // namespace

InfoBar::InfoBar(QWidget* parent) : QToolBar(parent)
{
    setObjectName(QStringLiteral("infoBar"));
    setMovable(false);
    setFloatable(false);
    toggleViewAction()->setVisible(false);  // not among what the window's context menu offers
    auto* strip = new QWidget(this);
    strip->setObjectName(QStringLiteral("infoBarStrip"));
    strip->setAttribute(Qt::WA_StyledBackground);
    // The id selector keeps the colour to the strip; a bare rule would also reach the label and
    // buttons inside it.
    strip->setStyleSheet(QStringLiteral("#infoBarStrip { background-color: %1; }").arg(kBackground.name()));
    addWidget(strip);
    m_text = new QLabel(strip);
    m_text->setObjectName(QStringLiteral("infoBarText"));
    m_text->setWordWrap(true);
    m_action = new QPushButton(strip);
    m_action->setObjectName(QStringLiteral("infoBarAction"));
    auto* close = new QToolButton(strip);
    close->setObjectName(QStringLiteral("infoBarClose"));
    close->setText(QStringLiteral("×"));
    close->setAutoRaise(true);
    close->setToolTip(QStringLiteral("閉じる"));
    auto* row = new QHBoxLayout(strip);
    row->setContentsMargins(12, 4, 6, 4);
    row->addWidget(m_text, 1);
    row->addWidget(m_action);
    row->addWidget(close);
    connect(close, &QToolButton::clicked, this, &InfoBar::Close);
    // Closed first: what the button does may show another message.
    connect(m_action, &QPushButton::clicked, this, [this] {
        // Taken into a local because Close clears m_act, and a ShowMessage made by the callback
        // assigns m_act while the callback is still running.
        const std::function<void()> act = std::move(m_act);
        Close();
        if (act)
            act();
    });
    hide();
}

void InfoBar::ShowMessage(const QString& text, const QString& action, std::function<void()> act)
{
    m_text->setText(text);
    m_action->setText(action);
    m_act = std::move(act);
    show();
}

void InfoBar::Close()
{
    m_act = nullptr;
    hide();
}

QString InfoBar::Text() const
{
    // isHidden, unlike !isVisible, stays false while only the parent window is not shown yet.
    return isHidden() ? QString() : m_text->text();
}
