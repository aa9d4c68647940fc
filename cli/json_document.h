// The JSON documents tolvex prints: every one begins with its schema
// version, and a run asked for one gives one even when it fails before its
// own document (the error document).
#pragma once

#include <nlohmann/json.hpp>
#include <optional>
#include <string>

namespace tolvex {

using Json = nlohmann::ordered_json;

// Raised when a document's fields change in a way a reader would notice.
inline constexpr int kJsonSchemaVersion = 1;

// The document as printed and as written to files: "schema_version" first,
// two-space indents, one line end at the end.
std::string JsonDocumentText(const Json& document);

// Writes the document on standard output (through the console) and notes
// that the run has given its document.
void WriteJsonDocument(const Json& document);

// The same document on one line: one of the JSON Lines of a run over many
// images.
std::string JsonLineText(const Json& document);
void WriteJsonLine(const Json& document);

// Whether a document has been written since the run began.
bool JsonDocumentWritten();
void ForgetJsonDocument();  // a new run begins

// {"schema_version": 1, "error": ..., "exit_status": ...}: the document of a
// run that stopped before its own; error null when none was said.
void WriteJsonErrorDocument(const std::optional<std::string>& error, int exit_status);

}  // namespace tolvex
