/*
 * Turns XML text into a tree of plain structs and finds elements in it by path. parse_xml runs its
 * checks from cheap to costly: size, forbidden markup, pugixml's own parse, then the copy that
 * enforces the depth cap. The pugixml document lives only during that call, so names, values and
 * text are copied into strings of our own. Lookups afterwards return pointers or views into that
 * tree and copy no elements.
 */
#include "engine/net/xml.h"

#include <fmt/format.h>

#include <algorithm>
#include <cctype>
#include <pugixml.hpp>

namespace eng {

namespace {

// Markup that only a document type declaration uses. Searched without regard
// to case and wherever it stands (comments and CDATA included): a feed never
// needs these words, and refusing too much is the safe side.
bool declares_document_type(std::string_view text) {
  // These must be lower case, as the comparison lowers the character from the text and leaves the
  // one from the word alone.
  static constexpr std::string_view words[] = {"<!doctype", "<!entity", "<!element", "<!attlist"};
  auto lower_eq = [](char a, char b) {
    return std::tolower(static_cast<unsigned char>(a)) == static_cast<unsigned char>(b);
  };
  for (std::string_view w : words)
    if (std::search(text.begin(), text.end(), w.begin(), w.end(), lower_eq) != text.end())
      return true;
  return false;
}

// Copies pugixml's tree into ours, refusing nesting deeper than `max_depth`.
// Returns false when the depth cap is passed.
bool copy_element(const pugi::xml_node& from, XmlElement& to, int depth, int max_depth) {
  // The root counts as depth 1, so with a cap of 32 the 32nd level passes and the 33rd stops the
  // copy. What was copied by then stays in `to`; the caller clears it.
  if (depth > max_depth) return false;
  to.name = from.name();
  for (const pugi::xml_attribute& a : from.attributes())
    to.attributes.emplace_back(a.name(), a.value());
  for (const pugi::xml_node& n : from.children()) {
    switch (n.type()) {
      case pugi::node_pcdata:
      case pugi::node_cdata:
        // Text may come in several pieces around child elements, so it is appended, not assigned.
        to.text += n.value();
        break;
      case pugi::node_element: {
        // The reference holds through the recursion, which adds to the child's own list and not to
        // this one.
        XmlElement& child = to.children.emplace_back();
        if (!copy_element(n, child, depth + 1, max_depth)) return false;
        // Appended once the child is complete, which keeps document order: "<a>x<b>y</b>z</a>"
        // gives "xyz" for `a`.
        to.text += child.text;
        break;
      }
      // Comments and processing instructions add neither text nor children.
      default:
        break;
    }
  }
  return true;
}

// Takes one segment a level: "app/icon" follows each child called "app" and looks for "icon" in
// it. Going through one branch fully before the next gives the matches in document order.
void select_into(const XmlElement& from, std::string_view path,
                 std::vector<const XmlElement*>& out) {
  size_t slash = path.find('/');
  std::string_view head = path.substr(0, slash);
  std::string_view tail =
      slash == std::string_view::npos ? std::string_view() : path.substr(slash + 1);
  for (const XmlElement& c : from.children) {
    if (c.name != head) continue;
    if (slash == std::string_view::npos)
      out.push_back(&c);
    else
      select_into(c, tail, out);
  }
}

// Rules out empty segments before the search, so select_into need not handle them.
bool valid_path(std::string_view path) {
  return !path.empty() && !path.starts_with('/') && !path.ends_with('/') &&
         path.find("//") == std::string_view::npos;
}

}  // namespace

const XmlElement* XmlElement::child(std::string_view name) const {
  for (const XmlElement& c : children)
    if (c.name == name) return &c;
  return nullptr;
}

std::string XmlElement::child_text(std::string_view name) const {
  const XmlElement* c = child(name);
  return c ? c->text : std::string();
}

// The view points into this element's own string and is good while that string is unchanged.
std::optional<std::string_view> XmlElement::attribute(std::string_view name) const {
  for (const auto& [k, v] : attributes)
    if (k == name) return std::string_view(v);
  return std::nullopt;
}

// The path starts at the children, so this element's own name is not part of it.
std::vector<const XmlElement*> XmlElement::select(std::string_view path) const {
  std::vector<const XmlElement*> out;
  if (valid_path(path)) select_into(*this, path, out);
  return out;
}

std::vector<const XmlElement*> XmlDocument::select(std::string_view path) const {
  // Drops one slash only; a second one still in front makes the path invalid.
  if (path.starts_with('/')) path.remove_prefix(1);
  if (!valid_path(path)) return {};
  size_t slash = path.find('/');
  if (path.substr(0, slash) != root.name) return {};
  // A path of the root's name alone has no tail to search for, and the root is nobody's child, so
  // it is returned here.
  if (slash == std::string_view::npos) return {&root};
  return root.select(path.substr(slash + 1));
}

const XmlElement* XmlDocument::select_one(std::string_view path) const {
  auto found = select(path);
  return found.empty() ? nullptr : found.front();
}

XmlParse parse_xml(std::string_view text, const XmlLimits& limits) {
  XmlParse result;
  if (text.size() > limits.max_bytes) {
    result.error =
        fmt::format("document of {} bytes is over the {}-byte cap", text.size(), limits.max_bytes);
    return result;
  }
  if (declares_document_type(text)) {
    result.error = "document type declarations are refused";
    return result;
  }
  pugi::xml_document doc;
  // parse_default leaves DOCTYPE nodes out and expands only the predefined
  // entities; the scan above already refused any declaration.
  pugi::xml_parse_result parsed =
      doc.load_buffer(text.data(), text.size(), pugi::parse_default, pugi::encoding_utf8);
  if (!parsed) {
    result.error = fmt::format("{} at byte {}", parsed.description(), parsed.offset);
    return result;
  }
  pugi::xml_node root = doc.document_element();
  if (!root) {
    result.error = "no root element";
    return result;
  }
  if (!copy_element(root, result.document.root, 1, limits.max_depth)) {
    // Throws away the part copied before the cap was hit, so a refused text leaves an empty
    // document.
    result.document = {};
    result.error = fmt::format("elements nested deeper than {}", limits.max_depth);
    return result;
  }
  result.ok = true;
  return result;
}

}  // namespace eng
