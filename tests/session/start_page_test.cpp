// The start pages' plans: which listed names the backup and the restore copy where.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "directip/start_pages.h"

namespace vosk::directip {
namespace {

TEST(StartPagePlanTest, ListedNamesStandForTheirNamesInAnyCapitals) {
  const std::vector<std::string> listing = {"STARTUP.HTM", "Startup.htm~", "readin.ini",
                                            "startup.HTM", "startupbak.HTML"};
  // Both STARTUP.HTM and startup.HTM match; capitals sort before small letters in byte order, so
  // the first wins. The name ending in a tilde is longer and does not match.
  EXPECT_EQ(ListedName(listing, "Startup.htm"), "STARTUP.HTM");  // the first in byte order
  EXPECT_EQ(ListedName(listing, "startup.HTM"), "startup.HTM");  // its own spelling first
  EXPECT_EQ(ListedName(listing, "Startup.html"), std::nullopt);
  EXPECT_EQ(NameToWrite(listing, "Startup.html"), "Startup.html");
  // Only case is ignored, not accents: the two UTF-8 bytes of é do not match an E.
  EXPECT_EQ(ListedName({"startup.ht\xC3\xA9"}, "startup.htE"), std::nullopt);
}

TEST(StartPagePlanTest, BackupAndRestoreFollowTheListing) {
  struct Case {
    std::vector<std::string> listing;
    std::vector<std::string> backups;   // page>backup, "+" when the backup is listed
    std::vector<std::string> restores;  // backup>page
  };
  // A missing target gets a default spelling, which differs by direction: a new backup is
  // Startupbak.html, a restored page startup.html. A listed target keeps its own spelling, as in
  // STARTUP.HTM>STARTUPBAK.HTM+. A restore step needs a listed backup, a backup step a listed
  // page.
  const Case cases[] = {
      {{}, {}, {}},
      {{"Startup.htm"}, {"Startup.htm>Startupbak.htm"}, {}},
      {{"startup.HTML", "STARTUP.HTM", "STARTUPBAK.HTM"},
       {"STARTUP.HTM>STARTUPBAK.HTM+", "startup.HTML>Startupbak.html"},
       {"STARTUPBAK.HTM>STARTUP.HTM"}},
      {{"Startupbak.html"}, {}, {"Startupbak.html>startup.html"}},
      {{"Startupbak.htm", "Startupbak.html", "Startup.html"},
       {"Startup.html>Startupbak.html+"},
       {"Startupbak.htm>startup.htm", "Startupbak.html>Startup.html"}},
  };
  for (const Case& c : cases) {
    std::string trace;
    for (const std::string& name : c.listing) trace += name + " ";
    SCOPED_TRACE(trace);
    std::vector<std::string> backups;
    for (const BackupStep& step : PlanFirstStartBackup(c.listing)) {
      backups.push_back(step.page + ">" + step.backup + (step.backupListed ? "+" : ""));
      // Startup.htm has 11 characters and Startup.html 12, so the length tells the two pages apart
      // in any capitals: replacedPage is expected for the .htm page alone.
      EXPECT_EQ(step.replacedPage, step.page.size() == 11);
    }
    EXPECT_EQ(backups, c.backups);
    std::vector<std::string> restores;
    for (const RestoreStep& step : PlanRestore(c.listing)) {
      restores.push_back(step.backup + ">" + step.page);
    }
    EXPECT_EQ(restores, c.restores);
  }
}

}  // namespace
}  // namespace vosk::directip
