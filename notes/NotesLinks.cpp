// Hyperlinks on the Notes page: setting and removing a target, detecting an address as it is typed,
// and following a link.
#include "notes/NotesEditor.h"

#include "notes/NotesDocument.h"
#include "notes/URLForm.h"

#include <QAbstractTextDocumentLayout>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocumentFragment>
#include <QTextFragment>
#include <QToolTip>

namespace tellary::notes {

namespace {

// The fragment ("item") that the caret stands in or at the end of; invalid at a paragraph's start.
QTextFragment ItemBeforeCaret(const QTextCursor& c) {
    const int pos = c.position();
    for (auto it = c.block().begin(); !it.atEnd(); ++it) {
        const QTextFragment f = it.fragment();
        if (f.isValid() && f.position() < pos && pos <= f.position() + f.length()) return f;
    }
    return QTextFragment();
}

bool IsLeadingMark(QChar c) {
    const char16_t u = c.unicode();
    return u == u'"' || u == u'\'' || u == u'(' || u == u'<' || u == u'[' || u == u'{' || u == 0x2018 ||
           u == 0x2019 || u == 0x201C || u == 0x201D;
}

bool IsTrailingMark(QChar c) {
    const char16_t u = c.unicode();
    return u == u'"' || u == u'\'' || u == u')' || u == u',' || u == u':' || u == u';' || u == u'>' ||
           u == u']' || u == u'}' || u == 0x2018 || u == 0x2019 || u == 0x201C || u == 0x201D;
}

bool HasAddressPrefix(const QString& word) {
    static const char* const kPrefixes[] = {
        "http://", "ftp://",  "file://", "gopher://", "mailto:", "https://",
        "news:",   "telnet:", "wais:",   "www.",      "ftp."};
    const QString lower = word.toLower();
    for (const char* p : kPrefixes)
        if (lower.startsWith(QLatin1String(p))) return true;
    return false;
}

// A name, "@", and a host with a "." after the "@".
bool IsEmailShaped(const QString& word) {
    const qsizetype at = word.indexOf(QLatin1Char('@'));
    return at >= 0 && word.lastIndexOf(QLatin1Char('.')) > at;
}

} // namespace

QUrl UrlOfTarget(const QString& target) {
    const QUrl url(target, QUrl::StrictMode);
    // A one-letter scheme would be a drive letter, not a scheme.
    if (url.isValid() && url.scheme().size() > 1) return url;
    // Without a scheme, an e-mail address is mail, not a web page with a user name in it.
    if (!HasAddressPrefix(target) && IsEmailShaped(target))
        return QUrl(QStringLiteral("mailto:") + target, QUrl::TolerantMode);
    return QUrl::fromUserInput(target);
}

bool FollowedScheme(const QUrl& url) {
    static const char* const kSchemes[] = {"http",   "https", "ftp",    "file", "gopher",
                                           "mailto", "news",  "telnet", "wais"};
    const QString scheme = url.scheme().toLower();
    for (const char* s : kSchemes)
        if (scheme == QLatin1String(s)) return true;
    return false;
}

QString TargetOfTyped(const QString& typed) {
    return !HasAddressPrefix(typed) && IsEmailShaped(typed) ? QStringLiteral("mailto:") + typed : typed;
}

// ---------------------------------------------------------------------------------------------------
// Links

void TNotesEditor::SetTargetOnSelection(const QString& target) {
    // Only the parts inside the selection change, so a selection that starts at an item's end or ends
    // at an item's start leaves that item alone; one edit block makes it one Undo.
    ConvertSelection([](int style) { return style; }, &target);
}

void TNotesEditor::ClearTargetOnSelection() {
    SetTargetOnSelection(QString());
}

void TNotesEditor::MakeHyperlinkClick() {
    urlForm_->ShowFor(edit_->textCursor().selection().toPlainText());
}

void TNotesEditor::RemoveHyperlinkClick() {
    QTextCursor c = edit_->textCursor();
    c.beginEditBlock();
    ApplyTextStyle(tsNormal);
    ClearTargetOnSelection();
    c.endEditBlock();
}

bool TNotesEditor::DetectUrlBeforeCaret() {
    QTextCursor c = edit_->textCursor();
    if (c.hasSelection()) return false;
    const QTextFragment item = ItemBeforeCaret(c);
    if (!item.isValid()) return false;
    const int itemStyle = StyleOfFormat(item.charFormat());
    if (sheet_.Text(itemStyle).Hypertext) return false;

    const QString before = item.text().left(c.position() - item.position());
    int start = static_cast<int>(before.lastIndexOf(QLatin1Char(' '))) + 1;
    QString word = before.mid(start);
    if (!word.isEmpty() && IsLeadingMark(word.front())) {
        word.remove(0, 1);
        ++start;
    }
    bool dropped = false;
    if (!word.isEmpty() && IsTrailingMark(word.back())) {
        word.chop(1);
        dropped = true;
    }
    const bool address = HasAddressPrefix(word);
    const bool email = IsEmailShaped(word);
    if (!address && !email) return false;

    const QTextCharFormat typing = edit_->currentCharFormat();
    const int linkStart = item.position() + start;
    const int linkEnd = linkStart + static_cast<int>(word.size());
    const QString target = address ? word : QStringLiteral("mailto:") + word;
    QTextCursor link(edit_->document());
    link.setPosition(linkStart);
    link.setPosition(linkEnd, QTextCursor::KeepAnchor);
    link.setCharFormat(CharFormatOf(sheet_, sheet_.HypertextTwin(itemStyle, true), target));

    c.setPosition(linkEnd + (dropped ? 1 : 0));
    edit_->setTextCursor(c);
    edit_->setCurrentCharFormat(typing);
    return true;
}

void TNotesEditor::EndHyperlinkAtCaret() {
    const QTextCursor c = edit_->textCursor();
    if (c.hasSelection()) return;
    const QTextFragment item = ItemBeforeCaret(c);
    if (!item.isValid() || c.position() != item.position() + item.length()) return;
    const int style = TextStyleOf(item.charFormat());
    if (style < 0 || CaretTextStyle() != style || !sheet_.Text(style).Hypertext) return;
    edit_->setCurrentCharFormat(CharFormatOf(sheet_, sheet_.HypertextTwin(style, false)));
}

bool TNotesEditor::LinkAt(const QPoint& viewportPos, QString* target) const {
    const QPointF docPos(viewportPos.x() + edit_->horizontalScrollBar()->value(),
                         viewportPos.y() + edit_->verticalScrollBar()->value());
    const QTextCharFormat f = edit_->document()->documentLayout()->formatAt(docPos).toCharFormat();
    const int style = TextStyleOf(f);
    if (style < 0 || !sheet_.Text(style).Hypertext) return false;
    if (target) *target = TagOf(f);
    return true;
}

void TNotesEditor::FollowLink(const QString& target) {
    // Handed to the desktop as a URL, never to a shell; a script or an unknown kind of target (pasted
    // from a web page, say) is not handed over at all.
    const QUrl url = UrlOfTarget(target);
    if (!FollowedScheme(url)) return;
    if (OpenUrl) OpenUrl(url);
}

void TNotesEditor::HoverLink(bool onLink, const QString& target, const QPoint& globalPos) {
    if (onLink == overLink_ && target == hoveredTarget_) return;
    overLink_ = onLink;
    hoveredTarget_ = target;
    // The target, as the link will be followed; what the link's text says may be something else.
    const QString shown = onLink ? (target.isEmpty() ? QStringLiteral("(no target)") : target) : QString();
    if (onLink)
        QToolTip::showText(globalPos, shown, edit_->viewport());
    else
        QToolTip::hideText();
    if (OnLinkHover) OnLinkHover(shown);
}

} // namespace tellary::notes
