#include <pugixml.hpp>

#include "app/update/RSSReader.h"
#include "platform/rtl/SysUtils.h"

namespace {

// All text below a node (as the document object's "text" gives it).
void AppendText(const pugi::xml_node& N, std::string& Out) {
  for (pugi::xml_node C = N.first_child(); C; C = C.next_sibling()) {
    if (C.type() == pugi::node_pcdata || C.type() == pugi::node_cdata)
      Out += C.value();
    else if (C.type() == pugi::node_element)
      AppendText(C, Out);
  }
}

std::string TextOf(const pugi::xml_node& Item, const char* Name) {
  std::string S;
  if (pugi::xml_node N = Item.child(Name)) AppendText(N, S);
  return S;
}

}  // namespace

bool ParseRSSFeed(std::string_view Xml, TRSSFeedRec& Entries) {
  Entries.clear();
  if (Xml.empty() || !IsValidUTF8(Xml)) return false;
  pugi::xml_document Doc;
  // No DOCTYPE: a feed has none, and its entities are what makes XML bombs.
  if (!Doc.load_buffer(Xml.data(), Xml.size(), pugi::parse_default | pugi::parse_doctype, pugi::encoding_utf8))
    return false;
  for (pugi::xml_node C = Doc.first_child(); C; C = C.next_sibling())
    if (C.type() == pugi::node_doctype) return false;
  pugi::xml_node Channel = Doc.document_element().child("channel");
  for (pugi::xml_node I = Channel.first_child(); I; I = I.next_sibling()) {
    if (I.type() != pugi::node_element || std::string_view(I.name()) != "item") continue;
    Entries.push_back({TextOf(I, "title"), TextOf(I, "link"), TextOf(I, "pubDate")});
  }
  return true;
}
