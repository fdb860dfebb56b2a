#ifndef TOLVEK_CORE_GENERIC_FACTORY_H
#define TOLVEK_CORE_GENERIC_FACTORY_H

#include "core/error.h"

#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

// Process-wide registry from a key to a creator of one product family.
// Each concrete class registers itself from its own source before main.
template <class Product, class Parameter>
class Factory
{
public:
  typedef Product* (*Creator)(Parameter const&);

  static Factory& instance()
  {
    static Factory registry;
    return registry;
  }

  Factory() {}
  Factory(Factory const&) {}
  Factory& operator=(Factory const&) { return *this; }
  ~Factory() {}

  // A later registration of the same key replaces the earlier one.
  bool register_type(std::string const& key, Creator creator)
  {
    creators_[key] = creator;
    return true;
  }

  // True when a class is registered under key; otherwise false, with the key
  // and " is an unknown type" on standard output.
  bool check_type(std::string const& key) const
  {
    if (creators_.find(key) != creators_.end())
      return true;
    std::printf("%s is an unknown type\n", cut_value(key).c_str());
    std::fflush(stdout);
    return false;
  }

  // A new object of the class registered under key, or null (with the
  // key and " is an unknown type" on standard output) when none is.
  Product* create_type(std::string const& key, Parameter const& p) const
  {
    if (!check_type(key))
      return nullptr;
    return creators_.find(key)->second(p);
  }

  // The registered keys, in key order.
  std::vector<std::string> keys() const
  {
    std::vector<std::string> out;
    for (typename std::map<std::string, Creator>::const_iterator it = creators_.begin();
         it != creators_.end(); ++it)
      out.push_back(it->first);
    return out;
  }

private:
  std::map<std::string, Creator> creators_;
};

template <class Concrete, class Product, class Parameter>
struct FactoryHelper
{
  static Product* create(Parameter const& p) { return new Concrete(p); }
};

// The words joined by separator, the last two by last_separator when one is
// given ("Box, Circle or Square" with ", " and " or "; "Box|Circle|Square", a
// selection pattern, with "|").
inline std::string joined_words(std::vector<std::string> const& words, std::string const& separator,
                                std::string const& last_separator = std::string())
{
  std::string const& last = last_separator.empty() ? separator : last_separator;
  std::string text;
  for (std::size_t i = 0; i < words.size(); ++i)
    text += (i == 0 ? "" : (i + 1 == words.size() ? last : separator)) + words[i];
  return text;
}

// The keys registered for the product family, in key order, joined as
// joined_words joins them: for the messages, patterns and documentation
// strings that name them, so that no list of the registered classes is kept
// by hand.
template <class Product, class Parameter>
std::string registered_keys_text(std::string const& separator = ", ",
                                 std::string const& last_separator = std::string())
{
  return joined_words(Factory<Product, Parameter>::instance().keys(), separator, last_separator);
}

// Ends the run with status 1 after the registry has named an unknown key: a
// second line names the file, the entry that held the key and the keys that
// are registered. A caller that has the key from no file (a test driving one
// class) leaves file and entry empty: the line then names the registered keys
// only.
template <class Product, class Parameter>
[[noreturn]] void exit_unknown_key(std::string const& key, std::string const& file,
                                   std::string const& entry)
{
  std::string const known = registered_keys_text<Product, Parameter>();
  if (file.empty())
    std::printf("The registered keys are: %s\n", known.c_str());
  else
    std::printf("%s: %s = %s names no registered type; the registered keys are: %s\n",
                file.c_str(), entry.c_str(), quoted(key).c_str(), known.c_str());
  std::fflush(nullptr);
  std::exit(1);
}

// For a key that must be known before the objects that will use it are
// built: ends the run as exit_unknown_key does when no class is registered
// under key.
template <class Product, class Parameter>
void require_type(std::string const& key, std::string const& file = std::string(),
                  std::string const& entry = std::string())
{
  if (!Factory<Product, Parameter>::instance().check_type(key))
    exit_unknown_key<Product, Parameter>(key, file, entry);
}

// Asks the registry for key, which entry of file held; a key that names no
// class ends the run (exit_unknown_key) before anything can use the missing
// object.
template <class Product, class Parameter>
Product* create_or_die(std::string const& key, Parameter const& p,
                       std::string const& file = std::string(),
                       std::string const& entry = std::string())
{
  Product* product = Factory<Product, Parameter>::instance().create_type(key, p);
  if (product == nullptr)
    exit_unknown_key<Product, Parameter>(key, file, entry);
  return product;
}

#endif
