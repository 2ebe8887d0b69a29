#pragma once

#include <algorithm>
#include <map>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// The kit's SVG pictures read back as a viewer would, for the tests and the
// fuzz targets alike (so no test framework here): a strict reading of the
// XML, and ways to pick its elements.
namespace orvalen::kit {

// An element of a picture: its attributes, the text right after its start tag,
// and the ids and classes of the groups around it.
struct Element {
  std::string name;
  std::map<std::string, std::string> attributes;
  std::string text;
  std::vector<std::string> within;

  std::string operator[](const std::string& key) const {
    const auto found = attributes.find(key);
    return found == attributes.end() ? "" : found->second;
  }
  double number(const std::string& key) const { return std::stod((*this)[key]); }
  bool inside(const std::string& idOrClass) const {
    return std::find(within.begin(), within.end(), idOrClass) != within.end();
  }
  bool hasClass(const std::string& cssClass) const {
    std::istringstream classes((*this)["class"]);
    for (std::string c; classes >> c;) {
      if (c == cssClass) {
        return true;
      }
    }
    return false;
  }
};

// A strict reading of the XML the kit writes: one root <svg>, tags that nest
// and close, name="value" attributes, entities that exist, no raw '<' in
// text, UTF-8 with no control character but line feeds. Nothing, with `why`
// set, for anything else.
inline std::optional<std::vector<Element>> parseSvg(const std::string& xml, std::string& why) {
  for (std::size_t i = 0; i < xml.size(); ++i) {
    const auto byte = static_cast<unsigned char>(xml[i]);
    if (byte < 0x20 && byte != '\n') {
      why = "a control character at " + std::to_string(i);
      return std::nullopt;
    }
  }
  std::vector<Element> elements;
  std::vector<std::pair<std::string, std::vector<std::string>>> open;  // name, its ids and classes
  const auto entitiesHold = [](std::string_view text) {
    for (std::size_t at = text.find('&'); at != std::string::npos; at = text.find('&', at + 1)) {
      const std::size_t end = text.find(';', at);
      const std::string_view name =
          text.substr(at + 1, end == std::string::npos ? 0 : end - at - 1);
      const bool numeric = name.size() > 1 && name[0] == '#' &&
                           name.find_first_not_of("0123456789", 1) == std::string::npos;
      if (end == std::string::npos || !(numeric || name == "amp" || name == "lt" || name == "gt" ||
                                        name == "quot" || name == "apos")) {
        return false;
      }
    }
    return true;
  };
  bool rootSeen = false;
  std::size_t i = 0;
  while (i < xml.size()) {
    const std::size_t lt = xml.find('<', i);
    const std::string text = xml.substr(i, lt == std::string::npos ? std::string::npos : lt - i);
    if (!entitiesHold(text)) {
      why = "a bare & in text: " + text;
      return std::nullopt;
    }
    if (open.empty() && text.find_first_not_of(" \n") != std::string::npos) {
      why = "text outside the root: " + text;
      return std::nullopt;
    }
    if (lt == std::string::npos) {
      break;
    }
    const std::size_t gt = xml.find('>', lt);
    if (gt == std::string::npos) {
      why = "an unclosed tag";
      return std::nullopt;
    }
    std::string tag = xml.substr(lt + 1, gt - lt - 1);
    i = gt + 1;
    if (tag.starts_with("?")) {
      continue;
    }
    if (tag.starts_with("/")) {
      if (open.empty() || open.back().first != tag.substr(1)) {
        why = "a mismatched </" + tag.substr(1) + ">";
        return std::nullopt;
      }
      open.pop_back();
      continue;
    }
    const bool selfClosing = tag.ends_with("/");
    if (selfClosing) {
      tag.pop_back();
    }
    Element element;
    const std::size_t nameEnd = std::min(tag.find_first_of(" \n"), tag.size());
    element.name = tag.substr(0, nameEnd);
    // Attributes: blanks, a name, '=', a quoted value without '<'.
    for (std::size_t at = nameEnd; at < tag.size();) {
      const std::size_t name = tag.find_first_not_of(" \n", at);
      if (name == std::string::npos) {
        break;
      }
      const std::size_t equals = tag.find('=', name);
      const bool spaced = name > at;
      if (!spaced || equals == std::string::npos || equals + 1 >= tag.size() ||
          tag[equals + 1] != '"' || tag.find('"', equals + 2) == std::string::npos) {
        why = "attributes that do not read in <" + tag.substr(0, 200) + ">";
        return std::nullopt;
      }
      const std::size_t close = tag.find('"', equals + 2);
      const std::string key = tag.substr(name, equals - name);
      const std::string value = tag.substr(equals + 2, close - equals - 2);
      if (key.empty() || key.find_first_of(" \n\"<") != std::string::npos ||
          value.find('<') != std::string::npos || !entitiesHold(value) ||
          !element.attributes.emplace(key, value).second) {
        why = "a bad or repeated attribute in <" + tag.substr(0, 200) + ">";
        return std::nullopt;
      }
      at = close + 1;
    }
    if (open.empty()) {
      if (rootSeen || element.name != "svg") {
        why = "a second root or a root that is no <svg>";
        return std::nullopt;
      }
      rootSeen = true;
    }
    for (const auto& [name, marks] : open) {
      element.within.insert(element.within.end(), marks.begin(), marks.end());
    }
    const std::size_t next = xml.find('<', i);
    element.text = xml.substr(i, next == std::string::npos ? 0 : next - i);
    if (!selfClosing) {
      std::vector<std::string> marks;
      if (!element["id"].empty()) {
        marks.push_back(element["id"]);
      }
      std::istringstream classes(element["class"]);
      for (std::string c; classes >> c;) {
        marks.push_back(c);
      }
      open.emplace_back(element.name, marks);
    }
    elements.push_back(std::move(element));
  }
  if (!open.empty() || !rootSeen) {
    why = open.empty() ? "no root" : "an unclosed <" + open.back().first + ">";
    return std::nullopt;
  }
  return elements;
}

// The picture's elements in document order, the root first; a picture that
// does not read throws, which fails the test that asked with the reason.
inline std::vector<Element> elementsOf(const std::string& svg) {
  std::string why;
  auto elements = parseSvg(svg, why);
  if (!elements) {
    throw std::runtime_error("the picture does not read: " + why);
  }
  return std::move(*elements);
}

// The elements named `name` of the class given (any without one), inside the
// group of the id or class `within` when given.
inline std::vector<Element> select(const std::vector<Element>& all, const std::string& name,
                                   const std::string& cssClass, const std::string& within = "") {
  std::vector<Element> chosen;
  for (const Element& e : all) {
    if (e.name == name && (cssClass.empty() || e.hasClass(cssClass)) &&
        (within.empty() || e.inside(within))) {
      chosen.push_back(e);
    }
  }
  return chosen;
}

// The element of the id, or nothing.
inline std::optional<Element> withId(const std::vector<Element>& all, const std::string& id) {
  const auto found =
      std::find_if(all.begin(), all.end(), [&](const Element& e) { return e["id"] == id; });
  return found == all.end() ? std::nullopt : std::optional(*found);
}

inline std::vector<std::string> textsOf(const std::vector<Element>& elements) {
  std::vector<std::string> texts;
  for (const Element& e : elements) {
    texts.push_back(e.text);
  }
  return texts;
}

// Whether no two texts are the same, as no two labels of an axis may be.
inline bool allDistinct(const std::vector<std::string>& texts) {
  std::vector<std::string> sorted = texts;
  std::sort(sorted.begin(), sorted.end());
  return std::adjacent_find(sorted.begin(), sorted.end()) == sorted.end();
}

// "4,457,256" as a number.
inline double valueOf(std::string text) {
  std::erase(text, ',');
  return std::stod(text);
}

}  // namespace orvalen::kit
