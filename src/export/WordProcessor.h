#pragma once

#include <QString>
#include <functional>
#include <memory>

// The word processor as the reports see it: the handful of automation members
// they call, named as the automation server names them. The reports ask for
// every object anew at each step and keep only the application and the
// document that Open returned. Every member raises AppError with the word
// processor's own message when it fails.
//
// The program drives LibreOffice Writer through these (LibreOfficeWriter.h);
// the tests put in a recording fake.

// A stretch of a document's text: the selection's, or the whole document's.
class WordRange {
public:
    virtual ~WordRange() = default;
    // Puts the text at the end of the range. A "\r" in it ends a paragraph,
    // as InsertParagraph does.
    virtual void InsertAfter(const QString &text) = 0;
    // Puts the text at the start of the range.
    virtual void InsertBefore(const QString &text) = 0;
    // Puts a paragraph break in place of the range.
    virtual void InsertParagraph() = 0;
    // Moves the range's start by one character; nothing else changes.
    virtual void MoveStart() = 0;
};

// Where the user's cursor is in the active document.
class WordSelection {
public:
    virtual ~WordSelection() = default;
    virtual std::unique_ptr<WordRange> Range() = 0;
};

class WordDocument {
public:
    virtual ~WordDocument() = default;
    virtual std::unique_ptr<WordRange> Range() = 0;
};

class WordDocuments {
public:
    virtual ~WordDocuments() = default;
    // Opens the file at the given path and makes its document the active one.
    virtual std::shared_ptr<WordDocument> Open(const QString &path) = 0;
};

// One running word processor. Releasing it leaves the word processor and its
// documents running for the user.
class WordApplication {
public:
    virtual ~WordApplication() = default;
    // The automation property Visible.
    virtual void setVisible(bool visible) = 0;
    virtual std::unique_ptr<WordDocuments> Documents() = 0;
    virtual std::unique_ptr<WordSelection> Selection() = 0;
    virtual std::shared_ptr<WordDocument> ActiveDocument() = 0;
};

// Makes a new application object for an automation name such as
// "Word.Application"; raises AppError when it cannot.
using WordFactory = std::function<std::shared_ptr<WordApplication>(const QString &progId)>;
