#include "online/LyricsHtml.h"

#include "base/Text.h"

#include <gumbo.h>

#include <algorithm>
#include <cctype>
#include <iterator>
#include <memory>
#include <vector>

namespace bd {
namespace {

constexpr std::string_view kLineBreak = "\r\n";
constexpr std::string_view kNoBreakSpace = "\xC2\xA0";
// An ad label is a word; a span with more than this inside is something else.
constexpr int kAdLabelNodeLimit = 16;
// The HTML parser's work per tag grows with the number of open elements, so a page
// nesting deeper than any real one (a hostile one) is cut where it gets there.
constexpr int kMaxNesting = 256;

enum class TLayout { Inline, Block, Paragraph, LineBreak, Cell, Hidden };

TLayout LayoutOf(GumboTag tag) {
  switch (tag) {
    case GUMBO_TAG_P:
      return TLayout::Paragraph;
    case GUMBO_TAG_BR:
      return TLayout::LineBreak;
    case GUMBO_TAG_TD:
    case GUMBO_TAG_TH:
      return TLayout::Cell;
    case GUMBO_TAG_ADDRESS: case GUMBO_TAG_ARTICLE: case GUMBO_TAG_ASIDE: case GUMBO_TAG_BLOCKQUOTE:
    case GUMBO_TAG_CAPTION: case GUMBO_TAG_CENTER: case GUMBO_TAG_DD: case GUMBO_TAG_DETAILS:
    case GUMBO_TAG_DIV: case GUMBO_TAG_DL: case GUMBO_TAG_DT:
    case GUMBO_TAG_FIELDSET: case GUMBO_TAG_FIGCAPTION: case GUMBO_TAG_FIGURE: case GUMBO_TAG_FOOTER:
    case GUMBO_TAG_FORM: case GUMBO_TAG_H1: case GUMBO_TAG_H2: case GUMBO_TAG_H3: case GUMBO_TAG_H4:
    case GUMBO_TAG_H5: case GUMBO_TAG_H6: case GUMBO_TAG_HEADER: case GUMBO_TAG_HGROUP:
    case GUMBO_TAG_HR: case GUMBO_TAG_LEGEND: case GUMBO_TAG_LI: case GUMBO_TAG_MAIN:
    case GUMBO_TAG_MENU: case GUMBO_TAG_NAV: case GUMBO_TAG_OL: case GUMBO_TAG_PRE:
    case GUMBO_TAG_SECTION: case GUMBO_TAG_SUMMARY: case GUMBO_TAG_TABLE: case GUMBO_TAG_TR:
    case GUMBO_TAG_UL: case GUMBO_TAG_BODY:
      return TLayout::Block;
    case GUMBO_TAG_HEAD: case GUMBO_TAG_TITLE: case GUMBO_TAG_SCRIPT: case GUMBO_TAG_STYLE:
    case GUMBO_TAG_NOSCRIPT: case GUMBO_TAG_TEMPLATE: case GUMBO_TAG_IFRAME: case GUMBO_TAG_OBJECT:
    case GUMBO_TAG_EMBED: case GUMBO_TAG_SVG: case GUMBO_TAG_MATH: case GUMBO_TAG_SELECT:
    case GUMBO_TAG_TEXTAREA: case GUMBO_TAG_BUTTON: case GUMBO_TAG_INPUT: case GUMBO_TAG_IMG:
    case GUMBO_TAG_AUDIO: case GUMBO_TAG_VIDEO: case GUMBO_TAG_CANVAS: case GUMBO_TAG_MAP:
      return TLayout::Hidden;
    default:
      return TLayout::Inline;
  }
}

std::string_view AttributeOf(const GumboElement& element, const char* name) {
  const GumboAttribute* attribute = gumbo_get_attribute(&element.attributes, name);
  return attribute ? std::string_view(attribute->value) : std::string_view();
}

bool IsBlank(std::string_view s, size_t at, size_t& length) {
  length = 1;
  const char c = s[at];
  if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f') return true;
  length = kNoBreakSpace.size();
  return s.substr(at, length) == kNoBreakSpace;
}

std::string WithoutBlanks(std::string_view s) {
  std::string result;
  for (size_t at = 0, length = 0; at < s.size(); at += length)
    if (!IsBlank(s, at, length)) result += s[at], length = 1;
  return result;
}

// An element the page hides from the reader.
bool IsHiddenByPage(const GumboElement& element) {
  if (gumbo_get_attribute(&element.attributes, "hidden")) return true;
  return text::Lower(WithoutBlanks(AttributeOf(element, "style"))).find("display:none") != std::string::npos;
}

bool IsElement(const GumboNode* node) { return node->type == GUMBO_NODE_ELEMENT; }

// The text of a few nodes under `node` without blanks; empty when there are more.
std::string ShortTextOf(const GumboNode* node) {
  std::string result;
  std::vector<const GumboNode*> pending{node};
  for (int visited = 0; !pending.empty(); ++visited) {
    if (visited > kAdLabelNodeLimit) return {};
    const GumboNode* current = pending.back();
    pending.pop_back();
    if (IsElement(current)) {
      const GumboVector& children = current->v.element.children;
      for (unsigned i = children.length; i-- > 0;) pending.push_back(static_cast<const GumboNode*>(children.data[i]));
    } else if (current->type == GUMBO_NODE_TEXT || current->type == GUMBO_NODE_WHITESPACE) {
      result += WithoutBlanks(current->v.text.text);
    }
  }
  return result;
}

// Content the lyrics block drops: links, and spans that only say "Ad".
bool IsLeftOut(const GumboNode* node) {
  const GumboTag tag = node->v.element.tag;
  return tag == GUMBO_TAG_A || (tag == GUMBO_TAG_SPAN && ShortTextOf(node) == "Ad");
}

// Builds the inner text: blanks and line breaks are held back until the next visible
// character, so that none stand at the start or the end, and the breaks that meet
// between two blocks count once.
class TInnerText {
 public:
  void Render(const GumboNode* root);
  // Preformatted text may start or end with blanks of its own.
  std::string Take() const { return std::string(text::Trim(text_)); }

 private:
  struct TFrame {
    const GumboNode* Node;
    unsigned NextChild;
    TLayout Layout;
    bool Preformatted;
  };

  void Enter(const GumboNode* node, bool preformatted);
  void Leave(const TFrame& frame);
  void AddText(std::string_view s, bool preformatted);
  void AddVisible(std::string_view s);
  void RequireBreaks(int count) { pendingBreaks_ = std::max(pendingBreaks_, count); }

  std::vector<TFrame> stack_;
  std::string text_;
  int pendingBreaks_ = 0;
  bool pendingSpace_ = false;
};

void TInnerText::Render(const GumboNode* root) {
  // The rule named this element: its text counts even where the page hides it.
  stack_.push_back({root, 0, TLayout::Inline, root->v.element.tag == GUMBO_TAG_PRE});
  while (!stack_.empty()) {
    TFrame& frame = stack_.back();
    const GumboVector& children = frame.Node->v.element.children;
    if (frame.NextChild == children.length) {
      const TFrame done = frame;
      stack_.pop_back();
      Leave(done);
      continue;
    }
    Enter(static_cast<const GumboNode*>(children.data[frame.NextChild++]), frame.Preformatted);
  }
}

void TInnerText::Enter(const GumboNode* node, bool preformatted) {
  if (node->type == GUMBO_NODE_TEXT || node->type == GUMBO_NODE_WHITESPACE || node->type == GUMBO_NODE_CDATA) {
    AddText(node->v.text.text, preformatted);
    return;
  }
  if (!IsElement(node)) return;  // comments, templates
  const GumboElement& element = node->v.element;
  const TLayout layout = element.tag_namespace == GUMBO_NAMESPACE_HTML ? LayoutOf(element.tag) : TLayout::Hidden;
  if (layout == TLayout::Hidden || IsHiddenByPage(element) || (!stack_.empty() && IsLeftOut(node))) return;
  switch (layout) {
    case TLayout::LineBreak: ++pendingBreaks_; break;
    case TLayout::Paragraph: RequireBreaks(2); break;
    case TLayout::Block: RequireBreaks(1); break;
    default: break;
  }
  stack_.push_back({node, 0, layout, preformatted || element.tag == GUMBO_TAG_PRE});
}

void TInnerText::Leave(const TFrame& frame) {
  switch (frame.Layout) {
    case TLayout::Paragraph: RequireBreaks(2); break;
    case TLayout::Block: RequireBreaks(1); break;
    case TLayout::Cell: pendingSpace_ = true; break;
    default: break;
  }
}

void TInnerText::AddText(std::string_view s, bool preformatted) {
  size_t visibleStart = 0;
  for (size_t at = 0, length = 0; at < s.size(); at += length) {
    const bool lineEnd = s[at] == '\n';
    if (!IsBlank(s, at, length) || (preformatted && !lineEnd && s[at] != '\r')) {
      length = 1;
      continue;
    }
    AddVisible(s.substr(visibleStart, at - visibleStart));
    visibleStart = at + length;
    if (preformatted && lineEnd) ++pendingBreaks_;
    else if (!preformatted) pendingSpace_ = true;
  }
  AddVisible(s.substr(visibleStart));
}

void TInnerText::AddVisible(std::string_view s) {
  if (s.empty()) return;
  if (!text_.empty()) {
    if (pendingBreaks_ > 0)
      for (int i = 0; i < pendingBreaks_; ++i) text_ += kLineBreak;
    else if (pendingSpace_)
      text_ += ' ';
  }
  pendingBreaks_ = 0;
  pendingSpace_ = false;
  text_ += s;
}

bool IsNameChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0; }

// Elements that never hold others, or that the next one of their kind closes.
bool NeverNests(std::string_view name) {
  static constexpr std::string_view kNames[] = {
      "area", "base", "br",  "col",      "embed",  "hr",    "img",   "input", "link", "meta",  "param",
      "source", "track", "wbr", "p",     "li",     "dt",    "dd",    "option", "optgroup", "tr", "td",
      "th",   "tbody", "thead", "tfoot", "colgroup", "caption", "rb", "rt",    "rtc",  "rp"};
  return std::find(std::begin(kNames), std::end(kNames), name) != std::end(kNames);
}

// Elements whose content is text up to their end tag.
bool HoldsRawText(std::string_view name) {
  return name == "script" || name == "style" || name == "textarea" || name == "title" || name == "xmp" ||
         name == "iframe" || name == "noembed" || name == "noframes" || name == "plaintext";
}

// The start of "</name" (any letter case) at or after `from`, or the end of the page.
size_t RawTextEnd(std::string_view html, std::string_view name, size_t from) {
  for (size_t at = html.find("</", from); at != std::string_view::npos; at = html.find("</", at + 2))
    if (text::LowerAscii(html.substr(at + 2, name.size())) == name) return at;
  return html.size();
}

// The page up to the first tag that would open more than kMaxNesting elements, by a
// quick count of start and end tags; comments and raw text are passed over.
std::string_view WithinNestingLimit(std::string_view html) {
  int depth = 0;
  for (size_t at = html.find('<'); at != std::string_view::npos; at = html.find('<', at + 1)) {
    if (html.substr(at, 4) == "<!--") {
      const size_t end = html.find("-->", at + 4);
      if (end == std::string_view::npos) break;
      at = end + 2;
      continue;
    }
    const bool endTag = at + 1 < html.size() && html[at + 1] == '/';
    size_t nameEnd = at + 1 + endTag;
    while (nameEnd < html.size() && IsNameChar(html[nameEnd])) ++nameEnd;
    const std::string name = text::LowerAscii(html.substr(at + 1 + endTag, nameEnd - at - 1 - endTag));
    const size_t close = html.find('>', nameEnd);
    if (name.empty()) continue;
    if (close == std::string_view::npos) break;
    if (endTag) {
      if (!NeverNests(name)) depth = std::max(0, depth - 1);
    } else if (HoldsRawText(name)) {
      at = RawTextEnd(html, name, close + 1);
      if (at == html.size()) break;
      at += 1;  // the end tag's "/" : the next "<" search passes it
    } else if (!NeverNests(name) && html[close - 1] != '/' && ++depth > kMaxNesting) {
      return html.substr(0, at);
    }
  }
  return html;
}

struct TRule {
  std::string Attribute;  // "class" or "id"
  std::string Value;      // lower case
};

bool ParseRule(std::string_view written, TRule& rule) {
  const size_t equals = written.find('=');
  if (equals == std::string_view::npos) return false;
  rule.Attribute = text::Lower(written.substr(0, equals));
  rule.Value = text::Lower(written.substr(equals + 1));
  return rule.Attribute == "class" || rule.Attribute == "id";
}

// The first element in document order whose attribute matches the rule.
const GumboNode* FindBlock(const GumboOutput& page, const TRule& rule) {
  std::vector<const GumboNode*> pending{page.root};
  while (!pending.empty()) {
    const GumboNode* node = pending.back();
    pending.pop_back();
    if (!IsElement(node)) continue;
    const GumboElement& element = node->v.element;
    const std::string_view value = AttributeOf(element, rule.Attribute.c_str());
    if (!value.empty() && text::Lower(value) == rule.Value) return node;
    for (unsigned i = element.children.length; i-- > 0;)
      pending.push_back(static_cast<const GumboNode*>(element.children.data[i]));
  }
  return nullptr;
}

struct TOutputDeleter {
  void operator()(GumboOutput* output) const { gumbo_destroy_output(&kGumboDefaultOptions, output); }
};

}  // namespace

std::string ExtractLyrics(std::string_view html, std::string_view written) {
  TRule rule;
  if (!ParseRule(written, rule) || rule.Value.empty()) return {};
  GumboOptions options = kGumboDefaultOptions;
  options.max_errors = 0;
  const std::string_view parsed = WithinNestingLimit(html);
  const std::unique_ptr<GumboOutput, TOutputDeleter> page(
      gumbo_parse_with_options(&options, parsed.data(), parsed.size()));
  if (!page) return {};
  const GumboNode* block = FindBlock(*page, rule);
  if (!block) return {};
  TInnerText inner;
  inner.Render(block);
  return inner.Take();
}

}  // namespace bd
