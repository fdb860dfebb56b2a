#include "core/generic_factory.h"
#include "core/macro_model.h"
#include "geometry/geometry.h"
#include "kinetics/model.h"
#include "regulation/activation.h"

#include "test_util.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace
{
struct Shape
{
  virtual ~Shape() {}
  virtual int id() const = 0;
};
struct ShapeParameter
{
  int value;
};
struct First : Shape
{
  explicit First(ShapeParameter const& p) : v(p.value) {}
  int id() const override { return 1 + v; }
  int v;
};
struct Second : Shape
{
  explicit Second(ShapeParameter const& p) : v(p.value) {}
  int id() const override { return 2 + v; }
  int v;
};
typedef Factory<Shape, ShapeParameter> ShapeFactory;
} // namespace

TEST(Factory, UnknownKeyIsNamedAndYieldsNothing)
{
  ShapeFactory::instance().register_type("Box", &FactoryHelper<First, Shape, ShapeParameter>::create);
  testutil::Outcome o = testutil::run_captured([]() {
    Shape* s = ShapeFactory::instance().create_type("box", ShapeParameter{0});
    std::printf("%s\n", s == nullptr ? "null" : "object");
  });
  EXPECT_EQ(o.output, "box is an unknown type\nnull\n");

  // Without a file, and with the file and the entry that held the key (an
  // empty key too). A key is shown whole up to 80 characters; a longer one
  // is cut there in both lines.
  struct Case
  {
    std::string key;
    char const* file;
    std::string output;
  };
  std::string const key80(80, 'k');
  std::string const long_key(100000, 'k');
  std::string const cut = key80 + "...";
  std::string const in_file = " names no registered type; the registered keys are: Box\n";
  Case const cases[] = {
    {"Circle", "", "Circle is an unknown type\nThe registered keys are: Box\n"},
    {"", "shapes.prm", " is an unknown type\nshapes.prm: shape = ''" + in_file},
    {key80, "shapes.prm",
     key80 + " is an unknown type\nshapes.prm: shape = '" + key80 + "'" + in_file},
    {long_key, "shapes.prm",
     cut + " (cut, 100000 characters) is an unknown type\nshapes.prm: shape = '" + cut +
       "' (cut, 100000 characters)" + in_file},
  };
  for (Case const& c : cases)
  {
    SCOPED_TRACE(c.key.substr(0, 10));
    testutil::Outcome d = testutil::run_captured([&c]() {
      create_or_die<Shape, ShapeParameter>(c.key, ShapeParameter{0}, c.file,
                                           *c.file != '\0' ? "shape" : "");
      std::printf("went on\n");
    });
    EXPECT_EQ(d.exit_code, 1);
    EXPECT_EQ(d.output, c.output);
  }
}

TEST(Factory, LaterRegistrationWinsAndEachCallBuildsANewObject)
{
  ShapeFactory& f = ShapeFactory::instance();
  f.register_type("Key", &FactoryHelper<First, Shape, ShapeParameter>::create);
  f.register_type("Key", &FactoryHelper<Second, Shape, ShapeParameter>::create);
  Shape* a = f.create_type("Key", ShapeParameter{10});
  Shape* b = f.create_type("Key", ShapeParameter{10});
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a->id(), 12);
  EXPECT_NE(a, b);
  delete a;
  delete b;
}

namespace
{
// A family of its own, so that the keys of the other tests are not in it.
struct ListedParameter
{
};
} // namespace

TEST(Factory, RegisteredKeysAreListedInKeyOrder)
{
  typedef Factory<Shape, ListedParameter> Listed;
  struct Case
  {
    char const* registered;  // before the listing; empty: none
    std::string plain;
    std::string with_or;
    std::string pattern;  // joined by "|", as a selection pattern
  } const cases[] = {
    {"", "", "", ""},
    {"Sphere", "Sphere", "Sphere", "Sphere"},
    {"Box", "Box, Sphere", "Box or Sphere", "Box|Sphere"},
    {"Cone", "Box, Cone, Sphere", "Box, Cone or Sphere", "Box|Cone|Sphere"},
    // a key registered again is listed once
    {"Box", "Box, Cone, Sphere", "Box, Cone or Sphere", "Box|Cone|Sphere"},
  };
  for (Case const& c : cases)
  {
    if (*c.registered != '\0')
      Listed::instance().register_type(c.registered, nullptr);
    EXPECT_EQ((registered_keys_text<Shape, ListedParameter>()), c.plain) << c.registered;
    EXPECT_EQ((registered_keys_text<Shape, ListedParameter>(", ", " or ")), c.with_or)
      << c.registered;
    EXPECT_EQ((registered_keys_text<Shape, ListedParameter>("|")), c.pattern) << c.registered;
  }
}

// The classes of the program register themselves from their own sources, so
// a source left out of the build (or a registration dropped by the linker)
// shows only as a key missing from its registry. Every list that names the
// registered keys is read from the registry; this checks that the program's
// own classes are in it. More keys (a new class, a test's double) may be.
TEST(Factory, TheProgramsOwnClassesAreRegistered)
{
  struct Family
  {
    char const* name;
    std::vector<std::string> keys;  // the registry's
    std::vector<std::string> own;   // the program's classes that must be among them
  } const families[] = {
    {"crossbridge models", Factory<Model, ModelParameter_s>::instance().keys(),
     {"Huxley", "HuxleyMyBPC", "Ombrel", "Ralm", "RalmMyBPC", "TeskAtpaseFiber", "Varsk9", "Vrel"}},
    {"protein-C models", Factory<Model, ProteinCParameter_s>::instance().keys(),
     {"HuxleyMyBPC", "RalmMyBPC"}},
    {"lattices", Factory<Geometry, GeometryParameter_s>::instance().keys(),
     {"Flight", "Simple", "Varsk", "Vertebrae"}},
    {"activations", ActivationFactory::instance().keys(),
     {"FChain", "Fixed", "Lumped2S", "Pontar6S"}},
    {"numerics", Factory<MacroModel, MacroModelParameter>::instance().keys(), {"MonteCarlo"}},
  };
  for (Family const& f : families)
    for (std::string const& key : f.own)
      EXPECT_NE(std::find(f.keys.begin(), f.keys.end(), key), f.keys.end())
        << key << " is not registered among the " << f.name;
}
