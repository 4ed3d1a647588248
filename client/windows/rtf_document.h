#pragma once
#include <QByteArray>

class QTextDocument;

// Rich text files (RTF) read into and written from a text document. What
// survives: paragraphs, line breaks, tabs, alignment, bullet lists, font
// family and size, bold, italic, underline, strike-out, text colour and
// highlight. Pictures, objects, tables' structure and other destinations
// are passed over; their text, where they have some, is kept.

// True when the bytes begin (after blanks) with "{\rtf".
bool LooksLikeRtf(const QByteArray &bytes);
// Replaces the document's content. Text in 8-bit code pages (\ansicpg,
// \fcharset) is decoded; damaged input never fails, it yields what could be
// read.
void ReadRtf(const QByteArray &rtf, QTextDocument &document);
// The document as RTF; characters outside ASCII are written as \u escapes.
QByteArray WriteRtf(const QTextDocument &document);
