#pragma once
// Cutting the lyrics out of a web page: a rule names the element that holds them, and
// the element's text is rendered the way a browser shows it, line breaks included.

#include <string>
#include <string_view>

namespace bd {

// The inner text of the first element (in document order) that the rule names, with
// the ad labels and links inside it left out; empty when the rule is malformed or
// names no element. The rule is "class=VALUE" or "id=VALUE": the element's whole
// class attribute, or its id, equals VALUE with letter case ignored.
//
// Inner text: runs of blanks (spaces, tabs, line breaks, no-break spaces) are one
// space; "<br>" breaks the line; a block element (div, li, h1 ...) stands on lines of
// its own, and a paragraph ("<p>") is set apart by an empty line; text in "<pre>"
// keeps its blanks and line breaks. Scripts, styles, form controls, embedded objects
// and elements hidden by the "hidden" attribute or by "display:none" in their style
// give no text. Lines are joined by CR LF; the text is trimmed of blanks and line
// breaks at either end.
std::string ExtractLyrics(std::string_view html, std::string_view rule);

}  // namespace bd
