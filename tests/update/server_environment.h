#pragma once
// The loopback servers of a whole test program, started once before its first
// test and stopped after its last; the updater trusts their CA through the
// project's variable for tests. A test program registers it with
//   const auto* const environment = ::testing::AddGlobalTestEnvironment(new test::ServerEnvironment);
#include <gtest/gtest.h>

#include <cstdlib>

#include "tests/update/test_servers.h"
#include "update/http.h"

namespace vh2::test {

inline TestServers* servers = nullptr;

class ServerEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    servers = new TestServers();
    setenv(update::TEST_CA_VARIABLE, servers->ca_file().c_str(), 1);
  }
  void TearDown() override {
    delete servers;
    servers = nullptr;
  }
};

}  // namespace vh2::test
