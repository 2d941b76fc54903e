// The correction engine with the real dictionaries. Loading takes seconds, so the binary loads
// one corrector and every test shares it.
#include "corrector.h"
#include "engine_text_corrector.h"
#include "http_server.h"
#include "latin1_text.h"
#include "real_corrector.h"

#include <gtest/gtest.h>

#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>

#include <chrono>
#include <future>
#include <string>
#include <thread>
#include <vector>

namespace tavro::service {
namespace {

const Corrector& shared_corrector() {
  // Three threads share each long text, so that the shared path is what the tests exercise.
  static const Corrector corrector = load_real_corrector(CorrectorOptions{true, 3});
  return corrector;
}

struct Case {
  Language language;
  std::string text;
  std::string expected;
};

void expect_corrections(const std::vector<Case>& cases) {
  for (const Case& c : cases) {
    EXPECT_EQ(shared_corrector().correct(c.language, c.text), c.expected) << c.text;
  }
}

TEST(Engine, CorrectsCommonMisspellingsInTheWritersCase) {
  expect_corrections({
      {Language::english, "I beleive it", "I believe it"},
      {Language::english, "Teh end", "The end"},
      {Language::english, "a beautifull day", "a beautiful day"},
      {Language::english, "PLEASE HELP WITH THIS SENTANCE", "PLEASE HELP WITH THIS SENTENCE"},
      {Language::danish, "en kop kafe", "en kop kaffe"},
      {Language::danish, "Jeg er megt glad", "Jeg er meget glad"},
      {Language::danish, "Famillie er godt", "Familie er godt"},
      {Language::danish, "det gjore han", "det gjorde han"},
      // A misspelt name inside a sentence becomes the name the dictionary knows.
      {Language::english, "born in Febuary in Cincinatti", "born in February in Cincinnati"},
      // Built of known words, yet one edit from the word meant.
      {Language::english, "be carefull", "be careful"},
  });
}

// The dictionary's own replacement table names confusions that are more than one edit: a word
// one such change away is a candidate however many letters it changes.
TEST(Engine, FindsTheConfusionsTheDictionaryNames) {
  expect_corrections({
      {Language::danish, "en informasjon om et lann", "en information om et land"},
      {Language::danish, "Sjokolade og en nasjonal stasjon", "Chokolade og en national station"},
  });
}

TEST(Engine, LeavesRegularFormsAndTermsTheDictionaryLacks) {
  expect_corrections({
      {Language::english, "two dialogs and the toolkit's users' menus",
       "two dialogs and the toolkit's users' menus"},
      {Language::english, "the colour and behaviour we realised in the centre, as travelled",
       "the colour and behaviour we realised in the centre, as travelled"},
      {Language::english, "set the hostname, a touchpad and untrusted keys",
       "set the hostname, a touchpad and untrusted keys"},
      // The definite and plural -ede form of a participle the dictionary lists.
      {Language::danish, "de underforståede regler", "de underforståede regler"},
      // An ending that wants "es" makes no plural of the stem.
      {Language::english, "two approachs", "two approaches"},
      // A correction may keep a prefix, not drop it.
      {Language::english, "untill it is unforgiveable", "until it is unforgivable"},
  });
}

// Clean technical prose: the terms that the corpus uses again and again, names of commands built
// on a word, English terms in Danish text and Danish compounds stay as written, while a
// misspelling that the corpus also holds a few times is still corrected.
TEST(Engine, LeavesTheTermsAndCompoundsOfCleanTechnicalProse) {
  expect_corrections({
      {Language::english, "Run sudo to edit the crontab, then read stdout and the systemd log.",
       "Run sudo to edit the crontab, then read stdout and the systemd log."},
      {Language::english, "Partition it with fdisk and allow it with xhost.",
       "Partition it with fdisk and allow it with xhost."},
      {Language::english, "Open the extention list.", "Open the extension list."},
      // A sentence with code names commands: its short unknown words stay, its long misspellings
      // are still fixed, and the next sentence is prose again.
      {Language::english, "Edit /etc/hosts to accomodate popcon and gitk(1). Teh end.",
       "Edit /etc/hosts to accommodate popcon and gitk(1). The end."},
      {Language::english, "Run smartd with --debug, then formail.",
       "Run smartd with --debug, then formail."},
      {Language::danish, "Kør sudo for at se filen.", "Kør sudo for at se filen."},
      {Language::danish, "Angiv et beskedskatalog og to filnavnsargumenter.",
       "Angiv et beskedskatalog og to filnavnsargumenter."},
      {Language::danish, "Vælg et program og tryk på knappen.",
       "Vælg et program og tryk på knappen."},
      // Well-formed compounds a letter from another word stay...
      {Language::danish, "Skriv et kodepunkt i tekstområde.", "Skriv et kodepunkt i tekstområde."},
      // A near-miss of a long word is a misspelling, though it splits into known words.
      {Language::danish, "den hurtigeste og mest spændene", "den hurtigste og mest spændende"},
      // ...while a compound a doubled letter away, or lacking its linking s, is a misspelling.
      {Language::danish, "Det går hurtiggere med krypterring af aktivitetblokke.",
       "Det går hurtigere med kryptering af aktivitetsblokke."},
  });
}

TEST(Engine, LeavesCorrectTextByteForByte) {
  const std::vector<std::string> english{
      "The quick brown fox jumps over the lazy dog.\n\n  Indented line,\twith a tab; and 3.14 "
      "numbers!",
      "Write to jon@exmaple.com or see https://exmaple.com/teh?x=1 (NASA, the FBI and iPhone).",
      "Anders met Mette in Copenhagen; ASAP, he said — “quoted” text… ok",
      "",
      "\r\n",
  };
  for (const auto& text : english)
    EXPECT_EQ(shared_corrector().correct(Language::english, text), text);
  const std::vector<std::string> danish{
      "Hvis du har spørgsmål, så skriv til os på info@tavro.example.\r\nMed venlig "
      "hilsen\r\nJørgen",
      "Vi ses i morgen kl. 10.30 hos Mette i Århus, f.eks. ved DSB.",
  };
  for (const auto& text : danish)
    EXPECT_EQ(shared_corrector().correct(Language::danish, text), text);
}

TEST(Engine, NeverChangesNamesAcronymsOrProtectedWords) {
  expect_corrections({
      // A capitalised unknown word inside a sentence is taken for a name.
      {Language::english, "we met Jarnvik today", "we met Jarnvik today"},
      // Capitals among ordinary text are an acronym.
      {Language::english, "the TEH report", "the TEH report"},
      {Language::english, "teh wiFi", "the wiFi"},
      {Language::english, "see teh_var and teh2 and 2teh", "see teh_var and teh2 and 2teh"},
      {Language::danish, "hej Knudsgaard", "hej Knudsgaard"},
      // A soft hyphen inside a word marks it as set by hand.
      {Language::danish, "en kop ka\u00ADfe", "en kop ka\u00ADfe"},
      // English terms in Danish text stay.
      {Language::danish, "tryk på left og right", "tryk på left og right"},
      // A word alone in quotation marks is a literal value; the rest of the text is still fixed.
      {Language::english, "values \"rgba\", \u201Cuniq\u201D, 'teh' and teh",
       "values \"rgba\", \u201Cuniq\u201D, 'teh' and the"},
      // Danish puts foreign words and abbreviations before a hyphen; later parts are words.
      {Language::danish, "umask-begrænsninger og en kop-kafe",
       "umask-begrænsninger og en kop-kaffe"},
  });
}

TEST(Engine, KeepsSpacingAndPunctuationAroundCorrections) {
  expect_corrections({
      {Language::english, "  (teh)\n\t[teh],  teh… ", "  (the)\n\t[the],  the… "},
      {Language::danish, "megt!\r\nmegt?", "meget!\r\nmeget?"},
  });
}

// The engine answers known words from its word list before asking Hunspell, so the two must agree
// on every casing of every kind of form (lower, capitalised, with inner capitals, possessive). Both
// come from the dictionaries shipped with the data, whatever version the machine has installed.
TEST(Engine, KnowsExactlyTheWordsHunspellKnowsInEveryCasing) {
  for (const Language language : {Language::danish, Language::english}) {
    const LanguageEngine& engine = shared_corrector().engine(language);
    EngineFiles files;
    files.data_dir = TAVRO_SERVICE_DATA_DIR;
    const HunspellPool hunspell(files.dictionaries() + "/" + std::string(dictionary_name(language)),
                                1);
    const WordIndex& words = engine.words();
    for (WordId id = 0; id < words.size(); id += 61) {
      const std::string form(words.form(id));
      std::string capitalised = lower_latin1(form);
      capitalised[0] =
          static_cast<char>(to_upper_latin1(static_cast<unsigned char>(capitalised[0])));
      std::string upper = lower_latin1(form);
      for (char& c : upper) c = static_cast<char>(to_upper_latin1(static_cast<unsigned char>(c)));
      std::string inner = lower_latin1(form);
      inner.back() = static_cast<char>(to_upper_latin1(static_cast<unsigned char>(inner.back())));
      for (const std::string& latin1 : {form, lower_latin1(form), capitalised, upper, inner}) {
        const std::string word = from_latin1(latin1);
        ASSERT_EQ(engine.is_known(word), hunspell.spell(word)) << word;
      }
    }
  }
}

// A correctly spelt word in the wrong place, changed where the sentence shows it.
TEST(Engine, FixesRealWordErrorsInContext) {
  expect_corrections({
      {Language::danish, "Jeg glæder mig til at lærer dansk.", "Jeg glæder mig til at lære dansk."},
      {Language::danish, "jeg vil spørger om lov", "jeg vil spørge om lov"},
      {Language::danish, "Kan du hjælper mig?", "Kan du hjælpe mig?"},
      {Language::danish, "Vi skal gerne spiser nu", "Vi skal gerne spise nu"},
      {Language::danish, "Han lære dansk i skolen.", "Han lærer dansk i skolen."},
      {Language::danish, "Hun begynder og læse bogen.", "Hun begynder at læse bogen."},
      // One spot, one change: the verb is mended and "at" stays.
      {Language::danish, "Hun prøver at spiser sin mad.", "Hun prøver at spise sin mad."},
      {Language::danish, "Vis du vil, kan vi gå.", "Hvis du vil, kan vi gå."},
      {Language::danish, "Vi ses vær dag.", "Vi ses hver dag."},
      {Language::danish, "Hver sød at lukke døren", "Vær sød at lukke døren"},
      {Language::danish, "Det sker nogen gange.", "Det sker nogle gange."},
      // A misspelling and a real-word error in one sentence.
      {Language::danish, "jeg vil megt gerne spørger", "jeg vil meget gerne spørge"},
      // A compound written apart, also where its first part is a verb after an article.
      {Language::danish, "Vi skal på sommer ferie i juli.", "Vi skal på sommerferie i juli."},
      {Language::danish, "Vi købte en vaske maskine.", "Vi købte en vaskemaskine."},
      {Language::danish, "Hun er en ad de bedste.", "Hun er en af de bedste."},
      {Language::danish, "Kampen blev aflyst på grund ad regnen.",
       "Kampen blev aflyst på grund af regnen."},
      {Language::danish, "Tag en af gangen.", "Tag en ad gangen."},
      {Language::danish, "Mængden ad rødt lys er lav.", "Mængden af rødt lys er lav."},
      {Language::danish, "Filen er ufuldstændig at kan ikke læses.",
       "Filen er ufuldstændig og kan ikke læses."},
      {Language::danish, "Vi har købt en nu bil.", "Vi har købt en ny bil."},
      {Language::danish, "Ny er det din tur.", "Nu er det din tur."},
      {Language::danish, "Jeg har travlt lige ny.", "Jeg har travlt lige nu."},
      {Language::english, "I could of done it.", "I could have done it."},
      {Language::english, "Their is a problem.", "There is a problem."},
      {Language::english, "They did it there own way.", "They did it their own way."},
      {Language::english, "Your welcome!", "You're welcome!"},
      {Language::english, "I think your right.", "I think you're right."},
      {Language::english, "Its a nice day and its not over.", "It's a nice day and it's not over."},
      {Language::english, "She is taller then me.", "She is taller than me."},
      {Language::english, "It is to late.", "It is too late."},
      {Language::english, "Don't loose your keys.", "Don't lose your keys."},
      {Language::english, "We where there.", "We were there."},
      {Language::english, "Whose going?", "Who's going?"},
      {Language::english, "It had no affect on me.", "It had no effect on me."},
      {Language::english, "I BELEIVE THEIR IS HOPE", "I BELIEVE THERE IS HOPE"},
  });
}

// The same words where they are right stay as they are.
TEST(Engine, LeavesConfusableWordsAloneWhereTheyAreRight) {
  const std::vector<std::pair<Language, std::string>> texts{
      {Language::danish, "Han siger, at planter vokser langsomt."},
      {Language::danish, "Derfor kan planter vokse her."},
      {Language::danish, "Kan han lære dansk? Vil du spise med?"},
      {Language::danish, "Læreren lærer os at læse, og hun læser højt."},
      {Language::danish, "Vis det til mig og vis dem billederne."},
      {Language::danish, "Hun spiser og drikker, og vi begynder at spise."},
      {Language::danish, "Jeg så nogen i haven. Vær sød ved hver enkelt."},
      {Language::danish, "De lange dage er forbi, og de lærer meget."},
      {Language::danish, "Vi går ned ad trappen, og de griner ad os. Tag en af dem."},
      {Language::danish, "Vi gik ad stien og fulgtes ad. Tag en ad gangen, ad omveje."},
      {Language::danish, "Der er en nu. Hvis en nu vil, kan vi gå. Bilen er ny."},
      {Language::danish, "Jeg skal vaske tøj, og hun bor i en stor by."},
      {Language::english, "I could of course say no."},
      {Language::english, "There is their house, and they're inside."},
      {Language::english, "Your welcome message is ready."},
      {Language::english, "The dog wagged its tail; it's happy."},
      {Language::english, "It is better than before, and then it rained."},
      {Language::english, "I gave it to many people and went to the shop too."},
      {Language::english, "The screw is loose. Where were you?"},
      {Language::english, "Whose book is this? It will affect the effect."},
      {Language::english, "Is there going to be a meeting?"},
  };
  for (const auto& [language, text] : texts)
    EXPECT_EQ(shared_corrector().correct(language, text), text);
}

TEST(Engine, ALongTextSharedAmongThreadsComesOutAsItsWordsAlone) {
  const std::string words =
      "teh house beleive garden carefull window wich table recieve chair adress lamp seperate "
      "floor tommorow door untill roof occured wall goverment stair begining paper accomodate "
      "pencil definately cup enviroment plate existance fork foriegn knife grammer spoon "
      "independant bowl knowlege glass neccessary bottle occassion kettle persue oven publically "
      "fridge rythm sink sieze towel truely brush wierd broom calender bucket";
  std::string expected;
  std::size_t start = 0;
  while (start < words.size()) {
    const std::size_t end = std::min(words.find(' ', start), words.size());
    if (!expected.empty()) expected += ' ';
    expected += shared_corrector().correct(Language::english, words.substr(start, end - start));
    start = end + 1;
  }
  ASSERT_NE(expected, words);
  // Twice over, so that repeated words are decided once and still appear everywhere.
  EXPECT_EQ(shared_corrector().correct(Language::english, words + " " + words),
            expected + " " + expected);
}

TEST(Engine, CorrectsFromManyThreadsAtOnce) {
  std::vector<std::future<bool>> runs;
  for (int i = 0; i < 8; ++i) {
    runs.push_back(std::async(std::launch::async, [i] {
      const bool da = i % 2 == 0;
      for (int r = 0; r < 20; ++r) {
        const auto out = da ? shared_corrector().correct(Language::danish, "en kop kafe")
                            : shared_corrector().correct(Language::english, "I beleive it");
        if (out != (da ? "en kop kaffe" : "I believe it")) return false;
      }
      return true;
    }));
  }
  for (auto& r : runs) EXPECT_TRUE(r.get());
}

// One POST /correct on a new connection to 127.0.0.1:<port>; answers the status and body.
std::pair<unsigned, std::string> post_correct(std::uint16_t port, const std::string& language,
                                              const std::string& text) {
  namespace http = boost::beast::http;
  boost::asio::io_context io;
  boost::asio::ip::tcp::socket socket(io);
  socket.connect({boost::asio::ip::make_address("127.0.0.1"), port});
  http::request<http::string_body> req(http::verb::post, "/correct", 11);
  req.set(http::field::host, "localhost");
  req.body() = R"({"language":")" + language + R"(","text":")" + text + "\"}";
  req.prepare_payload();
  http::write(socket, req);
  boost::beast::flat_buffer buffer;
  http::response<http::string_body> res;
  http::read(socket, buffer, res);
  return {res.result_int(), res.body()};
}

// A text whose budget has run out comes back with the words left open as written, context
// rules included; with time to spare the same text is corrected.
TEST(Engine, KeepsTheWordsLeftOpenAtTheDeadline) {
  const Corrector& corrector = shared_corrector();
  const auto past = std::chrono::steady_clock::now() - std::chrono::seconds(1);
  const auto ahead = std::chrono::steady_clock::now() + std::chrono::minutes(5);
  const std::vector<Case> cases = {
      {Language::english, "I beleive it", "I believe it"},
      {Language::english, "Teh end, and a beautifull day.", "The end, and a beautiful day."},
      {Language::danish, "Jeg er megt glad for en kop kafe", "Jeg er meget glad for en kop kaffe"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(corrector.correct(c.language, c.text, past), c.text) << c.text;
    EXPECT_EQ(corrector.correct(c.language, c.text, ahead), c.expected) << c.text;
  }
}

// A word longer than any in the dictionaries is kept as written, and such words cannot hold up
// the other clients.
TEST(Engine, LeavesOverlongWordsAndKeepsServingMeanwhile) {
  const Corrector& corrector = shared_corrector();
  const std::string endless(10000, 'a');
  const std::string gibberish = [] {
    std::string text;
    for (int i = 0; text.size() + 62 < 10000; ++i) {
      std::string word;
      for (int j = 0; j < 61; ++j) word += static_cast<char>('a' + (i * 7 + j * 3) % 26);
      text += word + " ";
    }
    return text;
  }();
  EXPECT_EQ(corrector.correct(Language::danish, endless), endless);
  EXPECT_EQ(corrector.correct(Language::english, gibberish), gibberish);

  ServerOptions options;
  options.port = 0;
  options.threads = 4;
  const EngineTextCorrector adapter(corrector);
  HttpServer server(options, adapter);
  ASSERT_TRUE(server.listen());
  std::thread serving([&] { server.run(OnSignals::ignore); });
  auto long_da =
      std::async(std::launch::async, [&] { return post_correct(server.port(), "da", endless); });
  auto long_en = std::async(std::launch::async, [&] {
    return post_correct(server.port(), "en", std::string(10000, 'e'));
  });
  // Generous bounds for a loaded machine: before words were capped, this waited 17 s.
  auto normal = std::async(std::launch::async,
                           [&] { return post_correct(server.port(), "en", "I beleive"); });
  ASSERT_EQ(normal.wait_for(std::chrono::seconds(10)), std::future_status::ready);
  EXPECT_EQ(normal.get(), std::make_pair(200U, std::string(R"({"correctedText":"I believe"})")));
  ASSERT_EQ(long_da.wait_for(std::chrono::seconds(10)), std::future_status::ready);
  EXPECT_EQ(long_da.get().second, R"({"correctedText":")" + endless + "\"}");
  ASSERT_EQ(long_en.wait_for(std::chrono::seconds(10)), std::future_status::ready);
  EXPECT_EQ(long_en.get().first, 200U);
  server.stop();
  serving.join();
}

}  // namespace
}  // namespace tavro::service
