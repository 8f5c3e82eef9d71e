#include "platform/html/htmldocument.h"
#include "platform/html/htmltokenizer.h"
#include "platform/html/htmltreebuilder.h"

void ReadHTMLFile(THTMLDocument &doc, QByteArrayView body) {
  tavolen::THTMLTreeBuilder builder(doc, body.size());
  tavolen::THTMLTokenizer tokenizer(body, builder);
  try {
    tokenizer.Run();
  } catch (...) {
    // The caller keeps what was read up to the error, as a complete tree.
    builder.Finish();
    throw;
  }
  builder.Finish();
}
