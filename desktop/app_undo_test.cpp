// "Desfazer" over a real parameter file and its history: it undoes the change made through this
// App, and only while the file is as that change left it.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "desktop/app.h"
#include "internal/app/fakes_for_test.h"
#include "internal/xmlrepo/file_repo.h"

namespace mirvale::desktop {
namespace {

namespace fs = std::filesystem;
using app::test::row;

class AppUndoTest : public ::testing::Test {
 protected:
  AppUndoTest() {
    dir_ = fs::temp_directory_path() /
           ("mirvale-undo-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
            "-" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    path_ = (dir_ / "Quorvane.xml").string();
    ours_ = xmlrepo::NewFileRepo(path_);
    EXPECT_FALSE(ours_->Add(row("SAO PAULO - SP - CLOUD", "Default")));
    EXPECT_FALSE(ours_->Add(row("GOIANIA - GO - CLOUD", "Default")));
    app_ =
        NewApp(app::NewService(ours_, std::make_shared<app::test::FakeGeocoder>(), app::Logger()));
  }
  ~AppUndoTest() override {
    std::error_code ignored;
    fs::remove_all(dir_, ignored);
  }

  std::vector<std::string> cities() {
    const auto rows = xmlrepo::NewFileRepo(path_)->List();
    std::vector<std::string> out;
    if (!rows) return {"error: " + rows.error().message()};
    for (const auto& r : *rows) out.push_back(r.City);
    return out;
  }
  // The answer's "restored" text, or "error: ..." .
  static std::string outcome(const std::string& json) {
    const auto answer = nlohmann::json::parse(json);
    if (answer.contains("error")) return "error: " + answer["error"].get<std::string>();
    return answer["restored"].get<std::string>();
  }

  fs::path dir_;
  std::string path_;
  std::shared_ptr<xmlrepo::FileRepo> ours_;
  std::shared_ptr<App> app_;
};

TEST_F(AppUndoTest, UndoesItsOwnLastChangeOnce) {
  ASSERT_EQ(app_->RemoveCity("SAO PAULO - SP - CLOUD"), "");
  EXPECT_EQ(cities(), std::vector<std::string>{"GOIANIA - GO - CLOUD"});
  EXPECT_NE(outcome(app_->Undo()).find("desfeito"), std::string::npos);
  EXPECT_EQ(cities().size(), 2u);
  // The undo itself is not offered again as this window's change.
  EXPECT_EQ(outcome(app_->Undo()), "error: nao ha alteracao desta janela a desfazer");
  EXPECT_EQ(cities().size(), 2u);
}

TEST_F(AppUndoTest, NeverUndoesAnotherProgramsChange) {
  // Another program's change, with none made here: nothing of this window's to undo.
  auto other = xmlrepo::NewFileRepo(path_);
  ASSERT_FALSE(other->RemoveAll());
  EXPECT_EQ(outcome(app_->Undo()), "error: nao ha alteracao desta janela a desfazer");
  EXPECT_TRUE(cities().empty());

  // A change made here, then another program's: the file is left as the other program made it.
  ASSERT_EQ(app_->RemoveAll(), "");  // keeps no version: the file was already empty
  ASSERT_FALSE(other->Add(row("BELEM - PA - CLOUD", "Default")));
  ASSERT_EQ(app_->RemoveCity("BELEM - PA - CLOUD"), "");
  ASSERT_FALSE(other->Add(row("MANAUS - AM - CLOUD", "Default")));
  EXPECT_EQ(outcome(app_->Undo()),
            "error: o arquivo foi alterado por outro programa depois desta alteracao; escolha a "
            "versao no Historico");
  EXPECT_EQ(cities(), std::vector<std::string>{"MANAUS - AM - CLOUD"});
}

TEST_F(AppUndoTest, RestoringAVersionEndsWhatUndoWouldDo) {
  ASSERT_EQ(app_->RemoveAll(), "");
  auto versions = ours_->History();
  ASSERT_TRUE(versions && !versions->empty());
  EXPECT_NE(outcome(app_->RestoreVersion(std::to_string(versions->front().id))).find("restaurada"),
            std::string::npos);
  EXPECT_EQ(outcome(app_->Undo()), "error: nao ha alteracao desta janela a desfazer");
  EXPECT_EQ(cities().size(), 2u);
}

}  // namespace
}  // namespace mirvale::desktop
