#pragma once

#include "common/Prompts.h"

class QWidget;

// The real boxes, parented to the given window.
class QtPrompts : public Prompts {
public:
    // What a title bar takes besides the caption's text: an icon, three
    // buttons and the margins. A message box is at least its caption's
    // width in bold plus this, so that the caption shows whole.
    static constexpr int CaptionDecorations = 150;
    explicit QtPrompts(QWidget *parent) : m_parent(parent) {}
    void information(const QString &text) override;
    void error(const QString &text) override;
    // The detail, cleaned of control characters, under "Подробности".
    void error(const QString &text, const QString &detail) override;
    bool confirm(const QString &question) override;
    bool leaveUnsaved(const QString &question) override;
    std::optional<QString> openFile(const FileDialog &dialog) override;
    std::optional<QString> saveFile(const FileDialog &dialog) override;
    // Qt's own file dialog with a "Масштаб" box under the file type.
    std::optional<PictureChoice> savePicture(const PictureDialog &dialog) override;

private:
    QWidget *m_parent;
};
