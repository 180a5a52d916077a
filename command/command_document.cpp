/*
 * Builds the command document as 8-bit text: BuildCommandDocument assembles a small tree of
 * XmlNode values (a declaration, and a root whose Remote child holds the action element), then
 * WriteNode writes each top-level node on its own line. Names and values are converted to the code
 * page before they enter the tree. On output only attribute values are escaped; element names go
 * out as given once CheckNodeName has passed them.
 */
#include "command/command_document.h"

#include <memory>
#include <utility>
#include <vector>

#include "base/codepage.h"

namespace qvr::command {

namespace {

// Every text in the tree is already in the 8-bit code page.
struct XmlAttribute {
  std::string name;
  std::string value;
};

struct XmlNode {
  enum class Kind { kDeclaration, kElement };

  Kind kind = Kind::kElement;
  std::string name;
  std::vector<XmlAttribute> attributes;  // in the order they were set
  std::vector<std::unique_ptr<XmlNode>> children;

  // Returns a reference that stays valid when later children are added, because the vector holds
  // unique_ptrs and growing it moves only the pointers.
  XmlNode& AddChild(std::string child_name) {
    auto child = std::make_unique<XmlNode>();
    child->name = std::move(child_name);
    children.push_back(std::move(child));
    return *children.back();
  }
};

std::string EscapeAttributeValue(std::string_view raw) {
  std::string out;
  // This is only a lower bound, since each escaped character grows the output: "a&b" (3 bytes)
  // becomes "a&amp;b" (7).
  out.reserve(raw.size());
  // One pass does the same as replacing & first and the others after it: no entity made
  // here is ever looked at again.
  for (const char c : raw) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '\'':
        out += "&apos;";
        break;
      case '"':
        out += "&quot;";
        break;
      default:
        out += c;
    }
  }
  return out;
}

// Runs on the UTF-16 text before conversion, and the message carries the name as UTF-8 so that
// what() keeps its promised encoding.
void CheckNodeName(std::u16string_view name) {
  for (const char16_t c : name) {
    if (c == u' ' || c == u'\t' || c == u'\r' || c == u'\n') {
      throw CommandDocumentError("Illegal character in node name \"" + base::Utf16ToUtf8(name) +
                                 "\"");
    }
  }
}

void WriteAttributes(const XmlNode& node, std::string& out) {
  for (const auto& attribute : node.attributes) {
    out += ' ';
    out += attribute.name;
    out += "=\"";
    out += EscapeAttributeValue(attribute.value);
    out += '"';
  }
}

// `top_level` keeps a childless element in open/close form: at top level it prints "<a></a>",
// nested it prints "<a/>", so the action element ends in "/>".
void WriteNode(const XmlNode& node, bool top_level, std::string& out) {
  if (node.kind == XmlNode::Kind::kDeclaration) {
    out += "<?";
    out += node.name;
    WriteAttributes(node, out);
    out += "?>";
    return;
  }
  out += '<';
  out += node.name;
  WriteAttributes(node, out);
  const bool empty_tag = node.children.empty() && !top_level;
  if (empty_tag) out += '/';
  out += '>';
  if (empty_tag) return;
  for (const auto& child : node.children) WriteNode(*child, false, out);
  out += "</";
  out += node.name;
  out += '>';
}

}  // namespace

std::string BuildCommandDocument(std::u16string_view action, std::u16string_view param1,
                                 std::u16string_view param2) {
  XmlNode declaration;
  declaration.kind = XmlNode::Kind::kDeclaration;
  declaration.name = "xml";
  declaration.attributes = {{"version", "1.0"}, {"encoding", "windows-1252"}};

  XmlNode root;
  root.name = "QuelvaneIPC";
  XmlNode& remote = root.AddChild("Remote");
  // Checked before conversion and before anything is written, so a rejected action throws with no
  // partial output.
  CheckNodeName(action);
  XmlNode& command = remote.AddChild(base::Utf16ToAnsi(action));
  command.attributes = {{"Param1", base::Utf16ToAnsi(param1)},
                        {"Param2", base::Utf16ToAnsi(param2)}};

  std::string out;
  for (const XmlNode* top : {&declaration, &root}) {
    WriteNode(*top, true, out);
    out += '\n';
  }
  return out;
}

}  // namespace qvr::command
