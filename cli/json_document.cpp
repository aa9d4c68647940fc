#include "cli/json_document.h"

#include "base/console.h"
#include "cli/json_text.h"

namespace tolvex {
namespace {

bool g_written = false;

}  // namespace

namespace {

Json Versioned(const Json& document) {
  Json versioned;
  versioned["schema_version"] = kJsonSchemaVersion;
  for (const auto& [key, value] : document.items()) {
    if (key != "schema_version") versioned[key] = value;
  }
  return versioned;
}

}  // namespace

std::string JsonDocumentText(const Json& document) { return Versioned(document).dump(2) + "\n"; }

std::string JsonLineText(const Json& document) { return Versioned(document).dump() + "\n"; }

// Written once its text is made: a document that could not be made (no
// memory) is not taken for one that was printed.
void WriteJsonLine(const Json& document) {
  const std::string text = JsonLineText(document);
  g_written = true;
  ConsoleWrite(text);
}

void WriteJsonDocument(const Json& document) {
  const std::string text = JsonDocumentText(document);
  g_written = true;
  ConsoleWrite(text);
}

bool JsonDocumentWritten() { return g_written; }

void ForgetJsonDocument() { g_written = false; }

void WriteJsonErrorDocument(const std::optional<std::string>& error, int exit_status) {
  Json doc;
  doc["error"] = error ? Json(Latin1Text(*error)) : Json();
  doc["exit_status"] = exit_status;
  WriteJsonDocument(doc);
  ConsoleFlush();
}

}  // namespace tolvex
