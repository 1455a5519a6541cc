#include "front/join_link.h"

#include <gtest/gtest.h>

#include <string>

namespace fd::front {
namespace {

TEST(JoinLinkTest, GoodLinksGiveTheAddressAndTheCode) {
  struct Case {
    std::string text;
    JoinTarget target;
  };
  const Case cases[] = {
      {"http://192.168.1.20:47650/#code=7K3F-Q9XM", {false, "192.168.1.20:47650", "7K3F-Q9XM"}},
      {"http://192.168.1.20:47650#code=7k3fq9xm", {false, "192.168.1.20:47650", "7k3fq9xm"}},
      {"HTTP://host.example:5000/#watch=AH59-9RBN", {true, "host.example:5000", "AH59-9RBN"}},
      {"  http://[2001:db8::5]:47650/#code=7K3F-Q9XM \n",
       {false, "[2001:db8::5]:47650", "7K3F-Q9XM"}},
      {"http://10.0.0.2/#code=ABCD-EFGH", {false, "10.0.0.2", "ABCD-EFGH"}},
      {"192.168.1.20:47650 7K3F-Q9XM", {false, "192.168.1.20:47650", "7K3F-Q9XM"}},
      {"myhost\t7K3FQ9XM", {false, "myhost", "7K3FQ9XM"}},
      {"forestduel --join 192.168.1.20:47650 --code 7K3F-Q9XM",
       {false, "192.168.1.20:47650", "7K3F-Q9XM"}},
      {"'build/forestduel' --watch [::1]:47650 --code AH59-9RBN",
       {true, "[::1]:47650", "AH59-9RBN"}},
      {"--join 10.0.0.2 --code 7K3F-Q9XM", {false, "10.0.0.2", "7K3F-Q9XM"}},
  };
  for (const Case& c : cases) {
    const std::optional<JoinTarget> target = ReadJoinLink(c.text);
    ASSERT_TRUE(target.has_value()) << c.text;
    EXPECT_EQ(*target, c.target) << c.text;
  }
}

TEST(JoinLinkTest, BadLinksGiveNothing) {
  const std::string cases[] = {
      "",
      "   ",
      "http://192.168.1.20:47650/",                   // no code
      "http://192.168.1.20:47650/#code=",             // an empty code
      "http://192.168.1.20:47650/#key=7K3F-Q9XM",     // neither code nor watch
      "http://192.168.1.20:47650/path#code=7K3F",     // a path the host never serves
      "http://#code=7K3F-Q9XM",                       // no address
      "http://a b:1/#code=7K3F",                      // a space in the address
      "http://evil;rm:1/#code=7K3F",                  // a character no address has
      "http://1.2.3.4:1/#code=7K3F-Q9XM&x=<script>",  // a character no code has
      "ftp://1.2.3.4:1/#code=7K3F",
      "192.168.1.20:47650",            // an address alone
      "192.168.1.20:47650 7K3F Q9XM",  // three words
      "forestduel --join 1.2.3.4 --key 7K3F",
      "forestduel --host 1.2.3.4 --code 7K3F",
      "1.2.3.4 " + std::string(40, 'A'),                  // a code far longer than any
      "http://" + std::string(300, 'a') + "/#code=7K3F",  // longer than a line holds
  };
  for (const std::string& text : cases) {
    EXPECT_FALSE(ReadJoinLink(text).has_value()) << text;
  }
}

TEST(JoinLinkTest, OnlyTheSchemeMakesALink) {
  EXPECT_TRUE(LooksLikeLink("http://1.2.3.4:5/#code=A"));
  EXPECT_TRUE(LooksLikeLink("Http://x"));
  EXPECT_FALSE(LooksLikeLink("1.2.3.4:47650"));
  EXPECT_FALSE(LooksLikeLink("[::1]:47650"));
}

}  // namespace
}  // namespace fd::front
