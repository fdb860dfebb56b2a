#ifndef TOLVEK_CORE_GENERIC_FACTORY_H
#define TOLVEK_CORE_GENERIC_FACTORY_H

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

  // A new object of the class registered under key, or null (with the
  // key and " is an unknown type" on standard output) when none is.
  Product* create_type(std::string const& key, Parameter const& p) const
  {
    typename std::map<std::string, Creator>::const_iterator it = creators_.find(key);
    if (it == creators_.end())
    {
      std::printf("%s is an unknown type\n", key.c_str());
      std::fflush(stdout);
      return nullptr;
    }
    return it->second(p);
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

// Asks the registry for key, which entry of file held; when it holds no such
// class the registry has already named the key, a second line names the
// file, the entry and the keys that are registered, and the run ends with
// status 1 before anything can use the missing object. A caller that has the
// key from no file (a test driving one class) leaves file and entry empty:
// the second line then names the registered keys only.
template <class Product, class Parameter>
Product* create_or_die(std::string const& key, Parameter const& p,
                       std::string const& file = std::string(),
                       std::string const& entry = std::string())
{
  Factory<Product, Parameter> const& registry = Factory<Product, Parameter>::instance();
  Product* product = registry.create_type(key, p);
  if (product == nullptr)
  {
    std::string known;
    for (std::string const& k : registry.keys())
      known += (known.empty() ? "" : ", ") + k;
    if (file.empty())
      std::printf("The registered keys are: %s\n", known.c_str());
    else
      std::printf("%s: %s = '%s' names no registered type; the registered keys are: %s\n",
                  file.c_str(), entry.c_str(), key.c_str(), known.c_str());
    std::fflush(nullptr);
    std::exit(1);
  }
  return product;
}

#endif
