#include "kit/bookshelf.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <limits>
#include <sstream>
#include <unordered_map>

#include "model/cell.h"

namespace orvalen::kit {
namespace {

// The lines of a Bookshelf file that carry data: no header, comment or blank.
std::vector<std::string> dataLines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  std::string line;
  bool first = true;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') {
      line.pop_back();
    }
    const std::size_t start = line.find_first_not_of(" \t");
    const bool header =
        first && line.rfind("UCLA", start == std::string::npos ? 0 : start) == start;
    first = false;
    if (start == std::string::npos || line[start] == '#' || header) {
      continue;
    }
    lines.push_back(line.substr(start));
  }
  return lines;
}

// "Key : value" lines of the headers.
std::optional<long long> headerCount(const std::string& line, const std::string& key) {
  std::istringstream words(line);
  std::string word, colon;
  long long value = 0;
  if (words >> word && word == key && words >> colon && colon == ":" && words >> value) {
    return value;
  }
  return std::nullopt;
}

void noteCount(std::vector<std::string>& notes, const std::string& what,
               std::optional<long long> said, long long found) {
  if (said && *said != found) {
    notes.push_back(what + " says " + std::to_string(*said) + ", the file has " +
                    std::to_string(found));
  }
}

}  // namespace

std::optional<BookshelfFiles> filesFromAux(const std::string& auxPath, std::string& error) {
  const auto text = readFile(auxPath);
  if (!text) {
    error = "cannot read " + auxPath;
    return std::nullopt;
  }
  const std::filesystem::path folder = std::filesystem::path(auxPath).parent_path();
  BookshelfFiles files;
  std::istringstream words(
      text->substr(text->find(':') == std::string::npos ? text->size() : text->find(':') + 1));
  std::string name;
  while (words >> name) {
    const std::string path = (folder / name).string();
    const std::string extension = std::filesystem::path(name).extension().string();
    if (extension == ".nodes")
      files.nodes = path;
    if (extension == ".nets")
      files.nets = path;
    if (extension == ".wts")
      files.wts = path;
  }
  if (files.nodes.empty() || files.nets.empty()) {
    error = auxPath + " names no .nodes or no .nets file";
    return std::nullopt;
  }
  return files;
}

std::optional<BookshelfDesign> readBookshelf(const BookshelfFiles& files, std::string& error) {
  BookshelfDesign design;
  const auto nodesText = readFile(files.nodes);
  const auto netsText = readFile(files.nets);
  if (!nodesText || !netsText) {
    error = "cannot read " + (!nodesText ? files.nodes : files.nets);
    return std::nullopt;
  }
  std::unordered_map<std::string, std::int32_t> index;
  std::optional<long long> numNodes, numTerminals;
  long long terminals = 0;
  for (const std::string& line : dataLines(*nodesText)) {
    if (auto n = headerCount(line, "NumNodes")) {
      numNodes = n;
      continue;
    }
    if (auto t = headerCount(line, "NumTerminals")) {
      numTerminals = t;
      continue;
    }
    std::istringstream words(line);
    BookshelfDesign::Node node;
    std::string width, height, kind;
    if (!(words >> node.name))
      continue;
    words >> width >> height >> kind;
    node.terminal = kind == "terminal" || kind == "terminal_NI";
    terminals += node.terminal ? 1 : 0;
    if (index.contains(node.name)) {
      design.notes.push_back("node " + node.name + " is listed twice; the first counts");
      continue;
    }
    index[node.name] = static_cast<std::int32_t>(design.nodes.size());
    design.nodes.push_back(node);
  }
  noteCount(design.notes, "NumNodes", numNodes, static_cast<long long>(design.nodes.size()));
  noteCount(design.notes, "NumTerminals", numTerminals, terminals);

  std::optional<long long> numNets, numPins;
  long long pins = 0;
  long long unknownPins = 0;
  long long declared = -1;  // pins the current net's NetDegree line promised
  auto closeNet = [&] {
    if (declared >= 0 && declared != static_cast<long long>(design.nets.back().pins.size())) {
      design.notes.push_back("net " + std::to_string(design.nets.size()) + " has NetDegree " +
                             std::to_string(declared) + " but " +
                             std::to_string(design.nets.back().pins.size()) + " pins");
    }
  };
  for (const std::string& line : dataLines(*netsText)) {
    if (auto n = headerCount(line, "NumNets")) {
      numNets = n;
      continue;
    }
    if (auto p = headerCount(line, "NumPins")) {
      numPins = p;
      continue;
    }
    std::istringstream words(line);
    std::string first;
    words >> first;
    if (first == "NetDegree") {
      closeNet();
      std::string colon;
      long long degree = 0;
      words >> colon >> degree;
      BookshelfDesign::Net net;
      words >> net.name;
      design.nets.push_back(net);
      declared = degree;
      continue;
    }
    ++pins;
    const auto found = index.find(first);
    if (design.nets.empty() || found == index.end()) {
      ++unknownPins;
      continue;
    }
    design.nets.back().pins.push_back(found->second);
  }
  if (!design.nets.empty()) {
    closeNet();
  }
  noteCount(design.notes, "NumNets", numNets, static_cast<long long>(design.nets.size()));
  noteCount(design.notes, "NumPins", numPins, pins);
  if (unknownPins > 0) {
    design.notes.push_back(std::to_string(unknownPins) +
                           " pin lines name no node of the .nodes file, or stand before any net; "
                           "they were left out");
  }

  if (!files.wts.empty()) {
    const auto wtsText = readFile(files.wts);
    if (!wtsText) {
      error = "cannot read " + files.wts;
      return std::nullopt;
    }
    design.hasWeights = true;
    for (const std::string& line : dataLines(*wtsText)) {
      std::istringstream words(line);
      std::string name;
      double weight = 0;
      if (words >> name >> weight) {
        design.weights.emplace_back(name, weight);
      }
    }
  }
  return design;
}

Conversion convertToNetlist(const BookshelfDesign& design, std::int32_t width) {
  Conversion result;
  const std::size_t nodeCount = design.nodes.size();
  // The nets of each movable node, in net order, each once.
  std::vector<std::vector<std::int32_t>> netsOf(nodeCount);
  long long terminalPins = 0;
  for (std::size_t n = 0; n < design.nets.size(); ++n) {
    for (const std::int32_t node : design.nets[n].pins) {
      if (design.nodes[static_cast<std::size_t>(node)].terminal) {
        ++terminalPins;
        continue;
      }
      auto& nets = netsOf[static_cast<std::size_t>(node)];
      if (nets.empty() || nets.back() != static_cast<std::int32_t>(n)) {
        nets.push_back(static_cast<std::int32_t>(n));
      }
    }
  }
  long long terminals = 0, unconnected = 0, truncated = 0;
  std::vector<std::int32_t> cellNodes;
  for (std::size_t node = 0; node < nodeCount; ++node) {
    auto& nets = netsOf[node];
    if (design.nodes[node].terminal) {
      ++terminals;
    } else if (nets.empty()) {
      ++unconnected;
    } else {
      if (nets.size() > static_cast<std::size_t>(Cell::kMaxNets)) {
        ++truncated;
        nets.resize(Cell::kMaxNets);
      }
      cellNodes.push_back(static_cast<std::int32_t>(node));
    }
  }
  // Nets that still reach a cell, numbered anew in file order.
  std::vector<std::int32_t> newNumber(design.nets.size(), 0);
  for (const std::int32_t node : cellNodes) {
    for (const std::int32_t net : netsOf[static_cast<std::size_t>(node)]) {
      newNumber[static_cast<std::size_t>(net)] = 1;
    }
  }
  std::int32_t kept = 0;
  for (std::int32_t& number : newNumber) {
    number = number != 0 ? ++kept : 0;
  }

  // Weights by net name; nets without a name (or a weight) weigh 1.
  std::unordered_map<std::string, double> weightByName(design.weights.begin(),
                                                       design.weights.end());
  long long weighted = 0, rounded = 0;
  const auto cells = static_cast<std::int64_t>(cellNodes.size());
  if (width <= 0) {
    const auto columns =
        static_cast<std::int64_t>(std::ceil(std::sqrt(static_cast<double>(cells))));
    width = static_cast<std::int32_t>(4 * std::max<std::int64_t>(columns, 1));
  }
  std::string& text = result.netlist;
  text = std::to_string(width) + "\n";
  for (std::size_t n = 0; n < design.nets.size(); ++n) {
    if (newNumber[n] == 0)
      continue;
    double weight = 1.0;
    if (const auto found = weightByName.find(design.nets[n].name);
        !design.nets[n].name.empty() && found != weightByName.end()) {
      weight = found->second;
      ++weighted;
    }
    const double clamped = std::clamp(std::round(weight), -2147483648.0, 2147483647.0);
    rounded += clamped != weight ? 1 : 0;
    text += 'N';
    text += std::to_string(newNumber[n]) + " " +
            std::to_string(static_cast<std::int64_t>(clamped)) + "\n";
  }
  for (std::size_t c = 0; c < cellNodes.size(); ++c) {
    const auto number = static_cast<std::int32_t>(c + 1);
    const auto& nets = netsOf[static_cast<std::size_t>(cellNodes[c])];
    text += 'C';
    text += std::to_string(number);
    for (const std::int32_t net : nets) {
      text += " N" + std::to_string(newNumber[static_cast<std::size_t>(net)]);
    }
    if (nets.size() == 1) {
      text += " N" + std::to_string(newNumber[static_cast<std::size_t>(nets.front())]);
    }
    text += '\n';
    result.names[number] = design.nodes[static_cast<std::size_t>(cellNodes[c])].name;
  }

  auto& s = result.summary;
  s.push_back("nodes: " + std::to_string(nodeCount) + "; cells: " + std::to_string(cells) +
              ", numbered 1 to " + std::to_string(cells));
  s.push_back("terminals left out with their pins: " + std::to_string(terminals) + " (" +
              std::to_string(terminalPins) + " pins)");
  s.push_back("nodes on no net left out: " + std::to_string(unconnected));
  s.push_back("nodes on more than five nets, cut to their first five: " +
              std::to_string(truncated));
  s.push_back("nets: " + std::to_string(kept) + " of " + std::to_string(design.nets.size()) +
              " kept; " + std::to_string(design.nets.size() - static_cast<std::size_t>(kept)) +
              " reached no cell");
  if (!design.hasWeights) {
    s.push_back("weights: no .wts file, every net weighs 1");
  } else {
    s.push_back("weights: " + std::to_string(weighted) + " nets weighed by the .wts file, " +
                std::to_string(kept - weighted) + " weigh 1 (no name, or no weight for it)");
  }
  if (rounded > 0) {
    s.push_back("weights rounded to whole numbers: " + std::to_string(rounded));
  }
  s.push_back("width: " + std::to_string(width) + " (" + std::to_string(width / 4) + " columns)");
  for (const std::string& note : design.notes) {
    s.push_back("note: " + note);
  }
  return result;
}

}  // namespace orvalen::kit
