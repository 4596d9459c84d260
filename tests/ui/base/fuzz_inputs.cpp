/*
 * Builds the seeds of the UI fuzz targets: three archives and three markup documents. The archives
 * hold entries of the default method and of method 0 (stored) under an archive comment, then
 * password-locked entries, then one odd entry. The odd entry sits behind leading bytes, has an
 * empty body and a path that climbs out of its folder, and carries set host, attribute and extra
 * fields. The markup seeds are a full skin layout with a byte-order mark, comment and entities, a
 * nested document with a declaration, and one whose root end tag is missing.
 */
#include "tests/ui/base/fuzz_inputs.h"

#include "tests/ui/support/zip_builder.h"

namespace kelvars_test {

std::vector<std::string> ZipFuzzSeeds() {
  ZipSpec plain;
  plain.items.push_back({.name = "a.xml", .data = "<Window size=\"10,10\"><Label text=\"a\"/></Window>"});
  plain.items.push_back({.name = "img/b.png", .data = std::string(3000, 'b'), .method = 0});
  plain.comment = "skin";
  ZipSpec locked;
  locked.items.push_back({.name = "a.xml", .data = std::string(500, 'x'), .password = "secret"});
  locked.items.push_back({.name = "c", .data = "stored secret", .method = 0, .password = "secret"});
  ZipSpec odd;
  odd.prefix = "MZ stub";
  odd.items.push_back({.name = "../../x/y.txt",
                       .data = "",
                       .version_made_by = 0x0314,
                       .external_attributes = 0x40800000,
                       .local_extra = std::string("UT\x05\x00\x07\x01\x02\x03\x04", 9)});
  // Each archive is preceded by a different option byte.
  return {'\x00' + BuildZip(plain), '\x05' + BuildZip(locked), '\xFE' + BuildZip(odd)};
}

std::vector<std::string> MarkupFuzzSeeds() {
  return {
      "\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
      "<Window size=\"480,320\" caption=\"0,0,0,30\">\n"
      "  <Font id=\"0\" name=\"Microsoft YaHei\" size=\"12\"/>\n"
      "  <!-- the main card -->\n"
      "  <VerticalLayout bkcolor=\"#FFFFFFFF\">\n"
      "    <Label name=\"title\" text=\"A &amp; B &lt;c&gt; &quot;d&quot; &apos;e&apos; &#65;\"/>\n"
      "    <Button name=\"ok\" text=\"OK\"></Button>\n"
      "  </VerticalLayout>\n"
      "</Window>\n",
      "<a><b>text<c x=\"1\" y=\"2\"/></b><!DOCTYPE d><e/></a>",
      "<root x=\"1\"><child/>",
  };
}

}  // namespace kelvars_test
