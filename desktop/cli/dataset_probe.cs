// The central system's side of the parameter file, for the tests: a .NET DataSet (Mono's
// System.Data) that loads the file as that system does, or writes one as other programs do.
//
//   dataset_probe read PATH [auto|readschema]  loads PATH with DataSet.ReadXml and prints it
//   dataset_probe write CASE PATH              writes the dataset of CASE to PATH and prints it
//
// The printed form is one JSON object: {"tables": [{"name", "columns": [...], "rows": [{column:
// value or null}]}]}, tables and columns in the dataset's order. Exit status 0, or 1 with the
// reason on standard error.
using System;
using System.Collections.Generic;
using System.Data;
using System.Globalization;
using System.IO;
using System.Text;
using System.Xml;

static class DatasetProbe {
  static readonly string[] Fields = { "Cidade", "Url", "Mapa", "Ambiente", "TipoImplantacao" };

  // Rows of the foreign program: the texts an operator types that XML must escape.
  static readonly string[][] Rows = {
    new[] { "SÃO JOSÉ DOS CAMPOS - SP - ONPREMISE - DEMO",
            "https://onpremise.example/sao-jose-dos-campos-sp-demo", "-23.1791;-45.8872",
            "Demo", "ONPREMISE" },
    new[] { "ALTA FLORESTA D'OESTE - RO - CLOUD", "https://cloud.example/alta-floresta-d'oeste-ro",
            "-11.93;-61.99", "Default", "CLOUD" },
    new[] { "PAU D'ARCO & <IRMÃOS> \"Q\" - PA - CLOUD - TESTE", "https://x.example/?a=1&b=<2>",
            "-7.83;-50.04", "Teste", "CLOUD" },
  };

  static int Main(string[] args) {
    try {
      if (args.Length >= 2 && args[0] == "read") {
        var mode = args.Length > 2 && args[2] == "readschema" ? XmlReadMode.ReadSchema
                                                              : XmlReadMode.Auto;
        var ds = new DataSet();
        ds.ReadXml(args[1], mode);
        Print(Dump(ds));
        return 0;
      }
      if (args.Length == 3 && args[0] == "write") {
        Print(Dump(Write(args[1], args[2])));
        return 0;
      }
      Console.Error.WriteLine("usage: dataset_probe read PATH [auto|readschema] | write CASE PATH");
      return 2;
    } catch (Exception e) {
      Console.Error.WriteLine(e.GetType().Name + ": " + e.Message);
      return 1;
    }
  }

  static DataSet Dataset(string[] columns, string[][] rows) {
    var ds = new DataSet();  // "NewDataSet"
    var table = ds.Tables.Add("Table");
    foreach (var c in columns) table.Columns.Add(c);
    foreach (var r in rows) {
      var row = table.NewRow();
      for (int i = 0; i < columns.Length; i++) {
        if (r[i] != null) row[i] = r[i];
      }
      table.Rows.Add(row);
    }
    return ds;
  }

  // The row's values for `columns`, out of the five fields and the extra ones given.
  static string[] Pick(string[] row, string[] columns, Dictionary<string, string> extra) {
    var values = new string[columns.Length];
    for (int i = 0; i < columns.Length; i++) {
      int f = Array.IndexOf(Fields, columns[i]);
      values[i] = f >= 0 ? row[f] : (extra.ContainsKey(columns[i]) ? extra[columns[i]] : null);
    }
    return values;
  }

  static DataSet Build(string[] columns, Func<int, Dictionary<string, string>> extra) {
    var rows = new List<string[]>();
    for (int i = 0; i < Rows.Length; i++) rows.Add(Pick(Rows[i], columns, extra(i)));
    return Dataset(columns, rows.ToArray());
  }

  static Dictionary<string, string> None(int i) { return new Dictionary<string, string>(); }

  static void WriteWith(DataSet ds, string path, Encoding encoding, XmlWriteMode mode) {
    var settings = new XmlWriterSettings { Encoding = encoding, Indent = true };
    using (var w = XmlWriter.Create(path, settings)) ds.WriteXml(w, mode);
  }

  static DataSet Write(string name, string path) {
    var all = Fields;
    var withObs = new[] { "Cidade", "Url", "Mapa", "Ambiente", "TipoImplantacao", "Observacao" };
    DataSet ds;
    switch (name) {
      case "plain":  // WriteXml(path): UTF-8, no byte-order mark from Mono
        ds = Build(all, None);
        ds.WriteXml(path);
        break;
      case "schema":
        ds = Build(all, None);
        ds.WriteXml(path, XmlWriteMode.WriteSchema);
        break;
      case "utf8-bom":
        ds = Build(all, None);
        WriteWith(ds, path, new UTF8Encoding(true), XmlWriteMode.IgnoreSchema);
        break;
      case "utf8-nobom":
        ds = Build(all, None);
        WriteWith(ds, path, new UTF8Encoding(false), XmlWriteMode.IgnoreSchema);
        break;
      case "utf16":  // a byte-order mark and encoding="utf-16"
        ds = Build(all, None);
        WriteWith(ds, path, new UnicodeEncoding(false, true), XmlWriteMode.IgnoreSchema);
        break;
      case "utf16-schema":
        ds = Build(all, None);
        WriteWith(ds, path, new UnicodeEncoding(false, true), XmlWriteMode.WriteSchema);
        break;
      case "extra":
        ds = Build(withObs, i => new Dictionary<string, string> { { "Observacao", "obs " + i } });
        ds.WriteXml(path);
        break;
      case "extra-schema":  // and a column that no row fills, which only the schema names
        ds = Build(new[] { "Cidade", "Url", "Mapa", "Ambiente", "TipoImplantacao", "Observacao",
                           "Contato" },
                   i => new Dictionary<string, string> { { "Observacao", i == 1 ? null : "obs <" + i + ">" } });
        ds.WriteXml(path, XmlWriteMode.WriteSchema);
        break;
      case "missing":  // no Mapa column, and a row without Ambiente
        ds = Build(new[] { "Cidade", "Url", "Ambiente", "TipoImplantacao" }, None);
        ds.Tables[0].Rows[1]["Ambiente"] = DBNull.Value;
        ds.WriteXml(path);
        break;
      case "order":
        ds = Build(new[] { "TipoImplantacao", "Observacao", "Mapa", "Cidade", "Ambiente", "Url" },
                   i => new Dictionary<string, string> { { "Observacao", "o" + i } });
        ds.WriteXml(path);
        break;
      case "whitespace":  // values of white space only, marked xml:space="preserve"
        ds = Build(withObs, i => new Dictionary<string, string> { { "Observacao", " \n " } });
        ds.Tables[0].Rows[0]["Url"] = "   ";
        ds.Tables[0].Rows[1]["Mapa"] = "\t";
        ds.Tables[0].Rows[2]["TipoImplantacao"] = " ";
        ds.WriteXml(path);
        break;
      case "duplicate":  // one city name in two UFs, one environment: one record key
        ds = Dataset(Fields, new[] {
          new[] { "SANTA HELENA - PR - CLOUD", "https://cloud.example/santa-helena-pr",
                  "-24.86;-54.33", "Default", "CLOUD" },
          new[] { "SANTA HELENA - MA - CLOUD", "https://cloud.example/santa-helena-ma",
                  "-2.23;-45.3", "Default", "CLOUD" },
          new[] { "", "https://cloud.example/sem-cidade", "0;0", "Default", "CLOUD" },
        });
        ds.WriteXml(path);
        break;
      default:
        throw new ArgumentException("unknown case " + name);
    }
    return ds;
  }

  static string Dump(DataSet ds) {
    var sb = new StringBuilder();
    sb.Append("{\"tables\":[");
    for (int t = 0; t < ds.Tables.Count; t++) {
      var table = ds.Tables[t];
      if (t > 0) sb.Append(',');
      sb.Append("{\"name\":").Append(Str(table.TableName)).Append(",\"columns\":[");
      for (int c = 0; c < table.Columns.Count; c++) {
        if (c > 0) sb.Append(',');
        sb.Append(Str(table.Columns[c].ColumnName));
      }
      sb.Append("],\"rows\":[");
      for (int r = 0; r < table.Rows.Count; r++) {
        if (r > 0) sb.Append(',');
        sb.Append('{');
        for (int c = 0; c < table.Columns.Count; c++) {
          if (c > 0) sb.Append(',');
          var v = table.Rows[r][c];
          sb.Append(Str(table.Columns[c].ColumnName)).Append(':')
            .Append(v == DBNull.Value ? "null" : Str(Convert.ToString(v, CultureInfo.InvariantCulture)));
        }
        sb.Append('}');
      }
      sb.Append("]}");
    }
    sb.Append("]}\n");
    return sb.ToString();
  }

  // UTF-8 whatever the locale says (a test's environment often names none).
  static void Print(string text) {
    var bytes = new UTF8Encoding(false).GetBytes(text);
    using (var stdout = Console.OpenStandardOutput()) stdout.Write(bytes, 0, bytes.Length);
  }

  static string Str(string s) {
    var sb = new StringBuilder("\"");
    foreach (char ch in s) {
      if (ch == '"' || ch == '\\') sb.Append('\\').Append(ch);
      else if (ch < 0x20) sb.Append("\\u").Append(((int)ch).ToString("x4"));
      else sb.Append(ch);
    }
    return sb.Append('"').ToString();
  }
}
