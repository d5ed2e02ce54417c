#pragma once
// One JSON value and access to its parts by a path written like a member access:
// "trans_result[0].dst", "['trans_result'][0].dst", "a.b[2]['odd name']".
// Texts in and out are UTF-8. Numbers read as text follow ECMAScript's
// Number-to-String ("3", "0.1", "1e+21"). Nothing throws and nothing is evaluated:
// a path that resolves to no value reads as empty text, 0 or false, and a write
// through a missing parent changes nothing.
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace quillary {

// Filled by JsonDocument::parse on request. Fields without a value stay empty or 0.
struct JsonParseError {
  int number = 0;
  std::string source;
  std::string description;
  std::string helpFile;
  int helpContext = 0;
  std::string sourceText;  // the line of the text where the parser stopped
  int line = 0;            // from 1
  int column = 0;          // from 1, in bytes
};

// Codes returned by JsonDocument::typeOf.
enum JsonType : int {
  JsonNone = 0,  // no value, or null
  JsonBoolean = 1,
  JsonNumber = 2,
  JsonObject = 4,
  JsonArray = 5,
  JsonString = 6,
  JsonOther = -1,
};

class JsonDocument {
 public:
  JsonDocument();  // holds an empty object
  ~JsonDocument();
  // Copies are independent documents.
  JsonDocument(const JsonDocument&);
  JsonDocument& operator=(const JsonDocument&);
  JsonDocument(JsonDocument&&) noexcept;
  JsonDocument& operator=(JsonDocument&&) noexcept;

  // Replaces the root by the parsed text. Unless asLiteral, a string root is parsed
  // once more: an array, string, number, boolean or null in it becomes the root, an
  // object or non-JSON text leaves null. True when the root is not null.
  bool parse(std::string_view text, bool asLiteral = false, JsonParseError* error = nullptr);
  bool reset();  // root becomes an empty object
  std::string toJson() const;

  // Stores the text as a string. With asObject (empty text standing for "{}") an
  // object at the path is merged with the object the text holds; anything else at
  // the path is replaced by the value read twice from the text.
  bool set(std::string_view path, std::string_view value, bool asObject = false);
  // Stores the value read twice from the JSON text (a string holding JSON is read again).
  bool setRaw(std::string_view path, std::string_view json);
  bool exists(std::string_view path) const;
  int typeOf(std::string_view path) const;
  std::string getText(std::string_view path, bool asJson = false) const;
  int memberNames(std::string_view path, std::vector<std::string>& names) const;
  int count(std::string_view path) const;
  JsonDocument getDocument(std::string_view path) const;
  // Makes the value at the path an array when it is not one, then adds the text as a
  // string (with raw the value read once from the text) at the end or the front.
  bool append(std::string_view path, std::string_view value, bool raw = false,
              bool atFront = false);
  JsonDocument getElementDocument(std::string_view path, int index) const;
  std::string getElementText(std::string_view path, int index, bool asJson = false) const;
  bool setElement(std::string_view path, int index, std::string_view value, bool raw = false);
  bool removeElement(std::string_view path, int index);
  bool remove(std::string_view path);
  bool setNumber(std::string_view path, double number);
  // A number, or a string holding a decimal number; 0 for anything else.
  double getNumber(std::string_view path) const;
  std::string getJson(std::string_view path) const;
  // Texts of the strings, numbers and booleans under the path, in order; nested
  // objects and arrays are walked when recursive and skipped otherwise.
  int nodeValues(std::string_view path, bool recursive, std::vector<std::string>& values) const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// ECMAScript's Number-to-String: 3 -> "3", 0.1 -> "0.1", 1e21 -> "1e+21", NaN -> "NaN".
std::string numberToText(double value);

}  // namespace quillary
