// XML reading for small downloaded documents: parse a text into a tree of
// our own and select elements by simple paths ("xml/app").
//
// Downloaded documents are untrusted, so parsing refuses what could make a
// small text costly or reach outside it: any document type declaration
// (DOCTYPE, ENTITY, ELEMENT, ATTLIST), a text over the size cap, nesting
// deeper than the depth cap. Only the five predefined entities and
// character references are expanded. Nothing here throws.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace eng {

struct XmlElement {
  std::string name;
  /// All text inside the element and its descendants, in document order,
  /// exactly as written (not trimmed).
  std::string text;
  std::vector<std::pair<std::string, std::string>> attributes;
  std::vector<XmlElement> children;

  /// The first child element called `name`, or null.
  const XmlElement* child(std::string_view name) const;
  /// The text of the first child called `name`; "" when there is none.
  std::string child_text(std::string_view name) const;
  /// The attribute's value, or nullopt when the element has none by that name.
  std::optional<std::string_view> attribute(std::string_view name) const;
  /// Descendants reached by a path of child names ("app/icon"), every match
  /// in document order; empty when nothing matches or a segment is empty.
  std::vector<const XmlElement*> select(std::string_view path) const;
};

struct XmlDocument {
  XmlElement root;
  /// Elements by a path that starts at the root's own name: "xml/app" and
  /// "/xml/app" both give every `app` child of the root `xml`. Pointers stay
  /// valid while this document lives and is not moved.
  std::vector<const XmlElement*> select(std::string_view path) const;
  /// The first element select() would give, or null.
  const XmlElement* select_one(std::string_view path) const;
};

struct XmlLimits {
  size_t max_bytes = 64 * 1024;
  int max_depth = 32;
};

struct XmlParse {
  bool ok = false;
  XmlDocument document;
  std::string error;  ///< why the text was refused; empty when ok
};

/// Parses UTF-8 text into a document.
XmlParse parse_xml(std::string_view text, const XmlLimits& limits = {});

}  // namespace eng
