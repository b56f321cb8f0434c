#include "foundation/share_link.h"

#include <gtest/gtest.h>

namespace tarn {
namespace {

TEST(ShareLinkTest, LinksFillTheEndpoint) {
  struct Case {
    const char* link;
    const char* protocol;
    bool tls;
    const char* host;
    uint32_t port;
    const char* root;
  } cases[] = {
      {"  https://server:8443/remote.php/dav/files/bob/ \t", "webdav", true, "server", 8443,
       "/remote.php/dav/files/bob"},
      {"HTTP://server/dav", "webdav", false, "server", 0, "/dav"},
      {"https://server:443/", "webdav", true, "server", 0, "/"},
      {"http://server:80", "webdav", false, "server", 0, "/"},
      {"davs://h/x", "webdav", true, "h", 0, "/x"},
      {"webdav://h:443/x", "webdav", false, "h", 443, "/x"},
      {"https://server/share?x=1#top", "webdav", true, "server", 0, "/share"},
      {"https://server?q=/a", "webdav", true, "server", 0, "/"},
      {"https://server#frag/x", "webdav", true, "server", 0, "/"},
      {"https://[fe80::1]:8080/x", "webdav", true, "fe80::1", 8080, "/x"},
      {"https://[::1]/x", "webdav", true, "::1", 0, "/x"},
      {"https://fe80::1/x", "webdav", true, "fe80::1", 0, "/x"},  // bare IPv6 stays whole
      {"https://fe80::1%eth0/x", "webdav", true, "fe80::1%eth0", 0, "/x"},
      {"nfs://filer/export/home", "nfs", true, "filer", 0, "/export/home"},
      {"nfs://filer:2050/e", "nfs", true, "filer", 2050, "/e"},
      {"ssh://h:22/", "sftp", true, "h", 0, "/"},
      {"sftp://h:2222/home/alice", "sftp", true, "h", 2222, "/home/alice"},
      {"https://h/a%20b/%23c", "webdav", true, "h", 0, "/a b/#c"},
      {"https://h/a/../../b", "webdav", true, "h", 0, "/b"},
      {"https://h:+8080/", "webdav", true, "h", 8080, "/"},
  };
  for (const Case& c : cases) {
    EndpointConfig ep;
    ep.host = c.link;
    EXPECT_EQ(ParseShareLink(ep), "") << c.link;
    EXPECT_EQ(ep.protocol, c.protocol) << c.link;
    EXPECT_EQ(ep.tls, c.tls) << c.link;
    EXPECT_EQ(ep.host, c.host) << c.link;
    EXPECT_EQ(ep.port, c.port) << c.link;
    EXPECT_EQ(ep.root, c.root) << c.link;
  }
}

TEST(ShareLinkTest, ErrorsAndNonLinks) {
  struct Case {
    const char* link;
    const char* want;
  } cases[] = {
      {"ftp://server/x", "unsupported link: ftp://"},
      {"FTP://server/x", "unsupported link: ftp://"},
      {"://x", "unsupported link: ://"},
      {"https://:8080/", "the link has no server name"},
      {"https://user@/", "the link has no server name"},
      {"https://[]:80/", "the link has no server name"},
      {"https://", "the link has no server name"},
      {"https://h:0/", "bad port in the link: 0"},
      {"https://h:99999/", "bad port in the link: 99999"},
      {"https://h:abc/", "bad port in the link: abc"},
      {"https://h:-1/", "bad port in the link: -1"},
      {"https://h:99999999999999999999999/", "bad port in the link: 99999999999999999999999"},
      {"https://[::1]:x/", "bad port in the link: x"},
      {"https://h:80:90/", "bad server address in the link: h:80:90"},
      {"https://user@1:2:3/x", "bad server address in the link: 1:2:3"},
      {"https://fe80::zz/", "bad server address in the link: fe80::zz"},
      {"https://[::1/x", "bad server address in the link: [::1"},  // no server has that name
      {"http://[::1/y", "bad server address in the link: [::1"},
      {"http://[::1]x:80/y", "bad server address in the link: [::1]x:80"},
      {"http://[dav.example]/y", "bad server address in the link: [dav.example]"},
      {"https://exa mple.com/x", "bad server address in the link: exa mple.com"},
      {"sftp://bob@exa\tmple.com/x", "bad server address in the link: exa\tmple.com"},
      {"https://a]b/x", "bad server address in the link: a]b"},
  };
  for (const Case& c : cases) {
    EndpointConfig ep;
    ep.host = c.link;
    EXPECT_EQ(ParseShareLink(ep), c.want) << c.link;
  }
  // An unsupported scheme changes nothing.
  EndpointConfig ftp;
  ftp.host = "ftp://server/x";
  ftp.protocol = "sftp";
  ftp.tls = false;
  ParseShareLink(ftp);
  EXPECT_EQ(ftp.protocol, "sftp");
  EXPECT_FALSE(ftp.tls);
  EXPECT_EQ(ftp.host, "ftp://server/x");

  for (const char* plain : {" server.example ", "ab", "", "host:8080", "fe80::1"}) {
    EndpointConfig ep;
    ep.host = plain;
    ep.root = "docs";
    ep.port = 7;
    EXPECT_EQ(ParseShareLink(ep), "") << plain;
    EXPECT_EQ(ep.host, plain);
    EXPECT_EQ(ep.root, "docs");
    EXPECT_EQ(ep.port, 7u);
    EXPECT_EQ(ep.protocol, "");
  }
}

TEST(ShareLinkTest, UserInformationNeverReplacesSetValues) {
  struct Case {
    const char* link;
    const char* user;  // set before the link is read
    const char* password;
    uint32_t port;
    const char* wantUser;
    const char* wantPassword;
    const char* wantHost;
    uint32_t wantPort;
  } cases[] = {
      {"sftp://alice:p%40ss:w@host:2222/home/alice", "", "", 0, "alice", "p@ss:w", "host", 2222},
      {"sftp://alice:secret@host/x", "bob", "mine", 2200, "bob", "mine", "host", 2200},
      {"sftp://carol@host/", "", "", 0, "carol", "", "host", 0},
      {"https://a@b@server/", "", "", 0, "a@b", "", "server", 0},  // the last '@' separates the server
  };
  for (const Case& c : cases) {
    EndpointConfig ep;
    ep.host = c.link;
    ep.user = c.user;
    ep.password = c.password;
    ep.port = c.port;
    EXPECT_EQ(ParseShareLink(ep), "") << c.link;
    EXPECT_EQ(ep.user, c.wantUser) << c.link;
    EXPECT_EQ(ep.password, c.wantPassword) << c.link;
    EXPECT_EQ(ep.host, c.wantHost) << c.link;
    EXPECT_EQ(ep.port, c.wantPort) << c.link;
  }
}

TEST(ShareLinkTest, ConfiguredRootMergesWithLinkPath) {
  struct Case {
    const char* root;
    const char* link;
    const char* want;
  } cases[] = {
      {"docs", "https://server/dav", "/dav/docs"},
      {"/dav/docs", "https://server/dav", "/dav/docs"},
      {"/", "https://server/dav", "/dav"},
      {"", "https://server/dav", "/dav"},
      {"/remote.php/dav/files", "https://s/remote.php/dav/files/bob", "/remote.php/dav/files/bob"},
      {"/dav", "https://server/dav", "/dav"},
      {"/x", "https://server/", "/x"},
      {"/davx", "https://server/dav", "/dav/davx"},
  };
  for (const Case& c : cases) {
    EndpointConfig ep;
    ep.host = c.link;
    ep.root = c.root;
    EXPECT_EQ(ParseShareLink(ep), "") << c.link;
    EXPECT_EQ(ep.root, c.want) << c.root << " + " << c.link;
  }
}

TEST(ShareLinkTest, DavFilesUser) {
  struct Case {
    const char* path;
    const char* want;
  } cases[] = {
      {"/remote.php/dav/files/alice/Documents", "alice"},
      {"/remote.php/dav/files/bob", "bob"},
      {"/x/remote.php/dav/files/c%20d/", "c%20d"},
      {"/remote.php/dav/files/", ""},
      {"/remote.php/dav/files", ""},
      {"/remote.php/webdav", ""},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(DavFilesUser(c.path), c.want) << c.path;
}

TEST(ShareLinkTest, EndpointUrl) {
  struct Case {
    const char* protocol;
    const char* host;
    uint32_t port;
    bool tls;
    const char* root;
    const char* want;
  } cases[] = {
      {"webdav", "h", 0, true, "/", "https://h"},
      {"webdav", "h", 443, true, "x", "https://h/x"},
      {"webdav", "h", 80, false, "/x/", "http://h/x"},
      {"webdav", "h", 443, false, "/", "http://h:443"},
      {"webdav", "fe80::1", 8080, true, "/x", "https://[fe80::1]:8080/x"},
      {"webdav", "https://[fe80::1]:8080/x", 0, true, "", "https://[fe80::1]:8080/x"},
      {"sftp", "h", 0, true, "/", ""},
      {"webdav", "", 0, true, "/", ""},
      {"webdav", "ftp://h/", 0, true, "/", ""},
      {"webdav", "a@b", 0, true, "/", ""},  // a host that would read back as user and host
      {"webdav", "h/x", 0, true, "/", ""},
      {"webdav", "fe80::1]:22", 0, true, "/", ""},
      {"webdav", "two words", 0, true, "/", ""},
      {"webdav", "h", 0, true, "/a b/c#d?e%f", "https://h/a%20b/c%23d%3Fe%25f"},
  };
  for (const Case& c : cases) {
    EndpointConfig ep;
    ep.protocol = c.protocol;
    ep.host = c.host;
    ep.port = c.port;
    ep.tls = c.tls;
    ep.root = c.root;
    EXPECT_EQ(EndpointUrl(ep), c.want) << c.host << c.root;
  }
}

TEST(ShareLinkTest, EndpointUrlRoundTripsThroughParse) {
  const char* roots[] = {"/a b", "/x#y", "/q?r=1", "/100%", "/%41", "/\xC3\xA4/+plus", "/a/b/c"};
  for (const char* root : roots) {
    EndpointConfig ep;
    ep.protocol = "webdav";
    ep.host = "server";
    ep.port = 8443;
    ep.root = root;
    const std::string url = EndpointUrl(ep);
    EndpointConfig back;
    back.host = url;
    ASSERT_EQ(ParseShareLink(back), "") << url;
    EXPECT_EQ(back.root, ep.root) << url;
    EXPECT_EQ(back.host, "server");
    EXPECT_EQ(back.port, 8443u);
  }
}

// What a user gave is what backup messages show: the scheme of the link,
// its user, and no default port.
TEST(ShareLinkTest, EndpointLinkShowsTheLinkAsGiven) {
  struct Case {
    const char* link;
    const char* user;  // --user, beside the link
    const char* want;
  } cases[] = {
      {"https://dav.example/files", "", "https://dav.example/files"},
      {"https://ann@dav.example:8443/files", "", "https://ann@dav.example:8443/files"},
      {"http://dav.example:80/a b", "bob", "http://bob@dav.example/a b"},
      {"webdav://dav.example", "", "http://dav.example/"},
      {"sftp://u@h:2222/srv/r", "", "sftp://u@h:2222/srv/r"},
      {"ssh://u@h:22/srv/r", "", "sftp://u@h/srv/r"},
      {"sftp://[::1]:2200/r", "v", "sftp://v@[::1]:2200/r"},
      {"nfs://filer/export/b", "", "nfs://filer/export/b"},
  };
  for (const Case& c : cases) {
    EndpointConfig ep;
    ep.host = c.link;
    ep.user = c.user;
    ASSERT_EQ(ParseShareLink(ep), "") << c.link;
    EXPECT_EQ(EndpointLink(ep), c.want) << c.link;
  }
  EndpointConfig memory;
  memory.protocol = "memory";
  memory.host = "a";
  memory.root = "/r";
  EXPECT_EQ(EndpointLink(memory), "memory://a/r");
}

TEST(ShareLinkTest, DisplayUrl) {
  MountConfig m;
  m.endpoint.protocol = "sftp";
  m.endpoint.user = "bob";
  m.endpoint.host = "h";
  m.endpoint.port = 22;
  EXPECT_EQ(DisplayUrl(m), "sftp://bob@h:22/");
  m.endpoint.user.clear();
  m.endpoint.port = 0;
  m.endpoint.root = "/data";
  m.endpoint.host = "fe80::1";
  EXPECT_EQ(DisplayUrl(m), "sftp://fe80::1/data");
}

}  // namespace
}  // namespace tarn
