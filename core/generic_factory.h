#ifndef TOLVEK_CORE_GENERIC_FACTORY_H
#define TOLVEK_CORE_GENERIC_FACTORY_H

#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>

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
    std::printf("%s is an unknown type\n", key.c_str());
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

private:
  std::map<std::string, Creator> creators_;
};

template <class Concrete, class Product, class Parameter>
struct FactoryHelper
{
  static Product* create(Parameter const& p) { return new Concrete(p); }
};

// Asks the registry for key; when it holds no such class the registry has
// already named the key, and the run ends with status 1 before anything can
// use the missing object.
// Ends the run with status 1, after the registry's line naming the key, when
// no class is registered under key: for a key that must be known before the
// objects that will use it are built.
template <class Product, class Parameter>
void require_type(std::string const& key)
{
  if (!Factory<Product, Parameter>::instance().check_type(key))
  {
    std::fflush(nullptr);
    std::exit(1);
  }
}

template <class Product, class Parameter>
Product* create_or_die(std::string const& key, Parameter const& p)
{
  Product* product = Factory<Product, Parameter>::instance().create_type(key, p);
  if (product == nullptr)
  {
    std::fflush(nullptr);
    std::exit(1);
  }
  return product;
}

#endif
