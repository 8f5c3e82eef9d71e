#include "platform/html/htmltokenizer.h"

#include <cstring>
#include <string_view>

namespace tavolen {

namespace {

using TState = THTMLTokenizer::TState;

// The page model's whitespace: blank, tab, CR and LF.
inline bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }
inline bool EndsName(char c) { return IsSpace(c) || c == '/' || c == '>'; }
inline char ToLowerAscii(char c) { return c >= 'A' && c <= 'Z' ? char(c + ('a' - 'A')) : c; }

// Most searches end within a few bytes (the quote closing a value, the ">"
// of an end tag), where a library call costs more than the search.
inline const char *Find(const char *from, const char *end, char c) {
  const char *shortEnd = end - from > 16 ? from + 16 : end;
  for (; from < shortEnd; ++from)
    if (*from == c) return from;
  if (from >= end) return nullptr;
  return static_cast<const char *>(std::memchr(from, c, std::size_t(end - from)));
}

}  // namespace

// The states run inside Run()'s loop: a transition is then a jump, not a call.
#define TAVOLEN_STATE [[gnu::always_inline]] inline

THTMLTokenizer::THTMLTokenizer(QByteArrayView page, THTMLTokenSink &sink)
    : FSink(sink), FPos(page.data()), FEnd(page.data() + page.size()) {}

// Text up to the next "<" that opens markup. A "<" before whitespace, before
// another "<" or at the very end opens nothing and stays in the text.
TAVOLEN_STATE TState THTMLTokenizer::Data() {
  const char *start = FPos;
  const char *lt = FPos;
  while ((lt = Find(lt, FEnd, '<'))) {
    if (lt + 1 < FEnd && !IsSpace(lt[1]) && lt[1] != '<') break;
    ++lt;
  }
  const char *end = lt ? lt : FEnd;
  if (end > start) FSink.Text(QByteArrayView(start, end - start), true);
  if (!lt) {
    FPos = FEnd;
    return TState::End;
  }
  FPos = lt + 1;
  return TState::TagOpen;
}

TAVOLEN_STATE TState THTMLTokenizer::TagOpen() {
  // Data() leaves at least one byte after the "<".
  switch (*FPos) {
    case '!':
      ++FPos;
      return TState::MarkupDeclarationOpen;
    case '/':
      ++FPos;
      return TState::EndTagOpen;
    default:
      return TState::TagName;
  }
}

// Everything up to whitespace, "/" or ">" is the name; whether it is one the
// sink can take ("?xml", "1st", "") is the sink's to decide.
TAVOLEN_STATE TState THTMLTokenizer::TagName() {
  const char *start = FPos;
  while (FPos < FEnd && !EndsName(*FPos)) ++FPos;
  FTagName = QByteArrayView(start, FPos - start);
  FAttributes.clear();
  FSelfClosing = false;
  return TState::BeforeAttributeName;
}

TAVOLEN_STATE TState THTMLTokenizer::BeforeAttributeName() {
  while (FPos < FEnd && IsSpace(*FPos)) ++FPos;
  if (FPos == FEnd) return EmitStartTag();  // the page ends inside the tag
  switch (*FPos) {
    case '>':
      ++FPos;
      return EmitStartTag();
    case '/':
      ++FPos;
      return TState::SelfClosingStartTag;
    default:
      return TState::AttributeName;
  }
}

TAVOLEN_STATE TState THTMLTokenizer::AttributeName() {
  const char *start = FPos;
  if (*FPos == '=') ++FPos;  // a name may begin with "="
  while (FPos < FEnd && !EndsName(*FPos) && *FPos != '=') ++FPos;
  FAttributeName = QByteArrayView(start, FPos - start);
  return TState::AfterAttributeName;
}

TAVOLEN_STATE TState THTMLTokenizer::AfterAttributeName() {
  while (FPos < FEnd && IsSpace(*FPos)) ++FPos;
  if (FPos < FEnd && *FPos == '=') {
    ++FPos;
    return TState::BeforeAttributeValue;
  }
  AddAttribute({}, false);
  return TState::BeforeAttributeName;
}

TAVOLEN_STATE TState THTMLTokenizer::BeforeAttributeValue() {
  while (FPos < FEnd && IsSpace(*FPos)) ++FPos;
  if (FPos == FEnd || *FPos == '>') {
    AddAttribute({}, true);
    return TState::BeforeAttributeName;
  }
  if (*FPos == '"' || *FPos == '\'') {
    FQuote = *FPos++;
    return TState::AttributeValueQuoted;
  }
  return TState::AttributeValueUnquoted;
}

// Up to the same quote character; a quote never closed runs to the end.
TAVOLEN_STATE TState THTMLTokenizer::AttributeValueQuoted() {
  const char *quote = Find(FPos, FEnd, FQuote);
  const char *end = quote ? quote : FEnd;
  AddAttribute(QByteArrayView(FPos, end - FPos), true);
  FPos = quote ? quote + 1 : FEnd;
  return TState::BeforeAttributeName;
}

TAVOLEN_STATE TState THTMLTokenizer::AttributeValueUnquoted() {
  const char *start = FPos;
  while (FPos < FEnd && !IsSpace(*FPos) && *FPos != '>') ++FPos;
  AddAttribute(QByteArrayView(start, FPos - start), true);
  return TState::BeforeAttributeName;
}

// A "/" inside a tag ends it at once when ">" follows; elsewhere it is
// passed over.
TAVOLEN_STATE TState THTMLTokenizer::SelfClosingStartTag() {
  if (FPos < FEnd && *FPos == '>') {
    ++FPos;
    FSelfClosing = true;
    return EmitStartTag();
  }
  return TState::BeforeAttributeName;
}

TAVOLEN_STATE TState THTMLTokenizer::EndTagOpen() {
  if (FPos == FEnd) return TState::End;
  if (*FPos == '>') {
    // "</>" reads as "<" and "/>": a tag with an empty name that ends at once.
    ++FPos;
    FTagName = {};
    FAttributes.clear();
    FSelfClosing = true;
    return EmitStartTag();
  }
  return TState::EndTagName;
}

// What follows the name up to ">" (attributes, junk) is passed over.
TAVOLEN_STATE TState THTMLTokenizer::EndTagName() {
  const char *start = FPos;
  while (FPos < FEnd && !EndsName(*FPos)) ++FPos;
  const QByteArrayView name(start, FPos - start);
  const char *gt = Find(FPos, FEnd, '>');
  FPos = gt ? gt + 1 : FEnd;
  if (name.isEmpty()) {
    FSink.OtherMarkup();
  } else {
    FSink.EndTag(name);
  }
  return TState::Data;
}

TAVOLEN_STATE TState THTMLTokenizer::MarkupDeclarationOpen() {
  const std::string_view rest(FPos, std::size_t(FEnd - FPos));
  if (rest.starts_with("--")) {
    FPos += 2;
    return TState::Comment;
  }
  if (rest.starts_with("[CDATA[")) {
    FPos += 7;
    return TState::CDataSection;
  }
  return TState::BogusComment;
}

TAVOLEN_STATE TState THTMLTokenizer::Comment() {
  FSink.OtherMarkup();
  return SkipPast("-->");
}

TAVOLEN_STATE TState THTMLTokenizer::CDataSection() {
  FSink.OtherMarkup();
  return SkipPast("]]>");
}

// A document type or other declaration, up to the next ">".
TAVOLEN_STATE TState THTMLTokenizer::BogusComment() {
  FSink.OtherMarkup();
  return SkipPast(">");
}

// The content of script or style: text up to "</" and the element's name,
// in any letter case, followed by whitespace, "/", ">" or the end.
TAVOLEN_STATE TState THTMLTokenizer::RawText() {
  const char *start = FPos;
  const std::size_t nameSize = std::size_t(FRawTextName.size());
  const char *lt = FPos;
  while ((lt = Find(lt, FEnd, '<'))) {
    const char *after = lt + 2 + nameSize;
    if (after <= FEnd && lt[1] == '/') {
      bool same = true;
      for (std::size_t i = 0; same && i < nameSize; ++i)
        same = ToLowerAscii(lt[2 + i]) == ToLowerAscii(FRawTextName[qsizetype(i)]);
      if (same && (after == FEnd || EndsName(*after))) break;
    }
    ++lt;
  }
  const char *end = lt ? lt : FEnd;
  if (end > start) FSink.Text(QByteArrayView(start, end - start), false);
  if (!lt) {
    FPos = FEnd;
    return TState::End;
  }
  FPos = lt + 2;
  return TState::EndTagName;
}

TAVOLEN_STATE TState THTMLTokenizer::EmitStartTag() {
  const THTMLStartTagToken tag{FTagName, FAttributes.data(), FAttributes.size(), FSelfClosing};
  const bool rawText = FSink.StartTag(tag);
  if (rawText && !FSelfClosing) {
    FRawTextName = FTagName;
    return TState::RawText;
  }
  return TState::Data;
}

void THTMLTokenizer::AddAttribute(QByteArrayView value, bool withEquals) {
  FAttributes.push_back({FAttributeName, value, withEquals});
}

TState THTMLTokenizer::SkipPast(QByteArrayView terminator) {
  const std::string_view rest(FPos, std::size_t(FEnd - FPos));
  const std::size_t at = rest.find(std::string_view(terminator.data(), terminator.size()));
  FPos = at == std::string_view::npos ? FEnd : FPos + at + terminator.size();
  return TState::Data;
}

// Defined after the states so that they can be inlined into it.
void THTMLTokenizer::Run() {
  if (!FPos) return;  // an empty view may have no data at all
  TState state = TState::Data;
  while (state != TState::End) {
    switch (state) {
      case TState::Data:
        state = Data();
        break;
      case TState::TagOpen:
        state = TagOpen();
        break;
      case TState::TagName:
        state = TagName();
        break;
      case TState::BeforeAttributeName:
        state = BeforeAttributeName();
        break;
      case TState::AttributeName:
        state = AttributeName();
        break;
      case TState::AfterAttributeName:
        state = AfterAttributeName();
        break;
      case TState::BeforeAttributeValue:
        state = BeforeAttributeValue();
        break;
      case TState::AttributeValueQuoted:
        state = AttributeValueQuoted();
        break;
      case TState::AttributeValueUnquoted:
        state = AttributeValueUnquoted();
        break;
      case TState::SelfClosingStartTag:
        state = SelfClosingStartTag();
        break;
      case TState::EndTagOpen:
        state = EndTagOpen();
        break;
      case TState::EndTagName:
        state = EndTagName();
        break;
      case TState::MarkupDeclarationOpen:
        state = MarkupDeclarationOpen();
        break;
      case TState::Comment:
        state = Comment();
        break;
      case TState::CDataSection:
        state = CDataSection();
        break;
      case TState::BogusComment:
        state = BogusComment();
        break;
      case TState::RawText:
        state = RawText();
        break;
      case TState::End:
        break;
    }
  }
}

#undef TAVOLEN_STATE

}  // namespace tavolen
