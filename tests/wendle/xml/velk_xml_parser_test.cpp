/*
 * Writes a small XML file whose attribute value has no quotes and reads it back through a
 * Velk::XMLParser reference.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "wendle/xml/VelkXMLParser.h"

TEST(VelkXMLParser, IsTheFrameworkParser) {
    const auto path = std::filesystem::temp_directory_path() /
                      ("velk_xml_" + std::to_string(::getpid()) + ".xml");
    // The temporary stream closes at the semicolon, so the text is on disk before OpenFile.
    std::ofstream(path) << "<cfg a=1/>";
    tavik::wendle::xml::VelkXMLParser p;
    Velk::XMLParser& base = p;
    ASSERT_TRUE(base.OpenFile(path.string()));
    Velk::XMLParserElement e;
    ASSERT_TRUE(base.ReadElement(&e));
    EXPECT_EQ(e.value, L"cfg");
    EXPECT_EQ(e.attributes[L"a"], L"1");
    std::filesystem::remove(path);
}
