#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringList>
#include <QStringView>

// Texts as a search compares them, so that what users see as the same letters match whatever form they
// were typed or stored in:
// - the compatibility forms of Unicode (NFKC): full-width letters, digits and signs are their ASCII
//   forms, the ideographic space a space, half-width katakana full-width, a half-width voiced or
//   semi-voiced mark joined to its kana (ｶﾞ is ガ), circled and squared forms spelled out (① is 1);
// - hiragana as katakana (ぷりん is プリン);
// - letters without case (Ａ, A and a alike);
// - the wave dash and the full-width tilde as "~", the minus sign as "-" (input methods and code pages
//   give either).
// Small kana stay small and voiced kana voiced: ア and ァ, カ and ガ are different words.
QString FoldForSearch(QStringView text);
// The same, appended to out. Most characters fold the same whatever stands beside them; those are
// folded through a table each thread fills as it meets them, and only a text holding one that does
// not (combining marks, the half-width voiced marks, Hangul jamo, characters beyond the first plane)
// goes through the whole of Unicode's normalization.
void AppendFoldedForSearch(QStringView text, QString &out);
// FoldForSearch(FromCp932(bytes)) appended to out, decoded and folded in one pass where every
// character has a code of its own (else through FromCp932).
void AppendFoldedCp932ForSearch(QByteArrayView bytes, QString &out);
// FoldForSearch(ShownFileName(name)) appended to out, in one pass where the name is plain UTF-8 of the
// first plane (else through ShownFileName).
void AppendFoldedFileNameForSearch(const QByteArray &name, QString &out);

// The words of a search, folded: what the user typed, split at blanks. A text matches when it holds
// every word.
QStringList SearchWords(QStringView typed);
bool MatchesWords(QStringView foldedText, const QStringList &words);
