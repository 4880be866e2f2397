// Reference side of the save format: the records declared the way the
// original runtime declared them, serialized with the runtime's own binary
// formatter. It writes the fixture files our tests read and reads our files
// back, printing them in the same JSON layout as `wompy-save dump`, so the two
// outputs can be compared with diff.
//
//   nrbf_reference write DIR        writes the fixture .bin files into DIR
//   nrbf_reference read FILE        prints the record in FILE as JSON
//   nrbf_reference bench FILE...    times writing and reading each record
//   nrbf_reference levels N FILE    writes a long-running player's record of N levels
using System;
using System.Collections;
using System.Collections.Generic;
using System.Diagnostics;
using System.Globalization;
using System.IO;
using System.Reflection;
using System.Runtime.Serialization;
using System.Runtime.Serialization.Formatters.Binary;
using System.Text;
using System.Text.RegularExpressions;

[Serializable]
public enum SessionType { First = 0, Upgrade = 1, Standard = 2 }

[Serializable]
public enum SpecialDialogType
{
    ChristmasEve = 10, Christmas = 20, NewYear = 30, Haloween = 40,
    BonfireNight = 50, EarlyMorning = 60, LateNight = 70
}

[Serializable]
public class AppDataLevel
{
    public string name;
    public int attemptNumber;
    public string firstStartedAtString;
    public string startedAtString;
    public string finishedAtString;
    public List<string> actions = new List<string>();
    public int durationSeconds;
}

[Serializable]
public class AppData
{
    public string currentLevel;
    public bool isDemoMode;
    public List<AppDataLevel> playedLevels = new List<AppDataLevel>();
    public List<string> unlockedSecretLevels = new List<string>();
    public bool unlockedSecretLevel;
    public bool humanShowedWompySympathy;
    public bool humanForgaveWompy;
    public bool hasCompletedGame;
    public bool hasCompletedDemo;
    public bool hasShownMakeYourMindUp;
    public List<SpecialDialogType> specialDialogsSeen = new List<SpecialDialogType>();
    public bool isMusicEnabled;
    public bool isSoundEnabled;
    public string createdAtString;
    public string updatedAtString;
    public string latestVersionOpened;
    public SessionType sessionType;
}

// Not a save: one of everything the formatter writes for plain classes, so the
// generic reader and writer are checked beyond what the save record uses.
[Serializable]
public struct Point { public int x; public short y; }

[Serializable]
public enum Small : byte { A = 1, B = 200 }

[Serializable]
public class AllTypes
{
    public bool flag;
    public byte u8;
    public sbyte i8;
    public char letter;
    public char wideLetter;
    public decimal money;
    public double real;
    public short i16;
    public int i32;
    public long i64;
    public float f32;
    public TimeSpan span;
    public DateTime when;
    public ushort u16;
    public uint u32;
    public ulong u64;
    public string text;
    public string nothing;
    public string same;
    public int[] numbers;
    public string[] words;
    public object[] boxes;
    public byte[] bytes;
    public double[] reals;
    public Point point;
    public Small small;
    public List<int> ints;
    public AllTypes child;
    public object boxedInt;
}

namespace Legacy
{
    // The record as builds before the secret-level list wrote it: no
    // unlockedSecretLevels and no specialDialogsSeen. Written under the name
    // "AppData" by LegacyNameBinder.
    [Serializable]
    public class AppData
    {
        public string currentLevel;
        public bool isDemoMode;
        public List<AppDataLevel> playedLevels = new List<AppDataLevel>();
        public bool unlockedSecretLevel;
        public bool humanShowedWompySympathy;
        public bool humanForgaveWompy;
        public bool hasCompletedGame;
        public bool hasCompletedDemo;
        public bool hasShownMakeYourMindUp;
        public bool isMusicEnabled;
        public bool isSoundEnabled;
        public string createdAtString;
        public string updatedAtString;
        public string latestVersionOpened;
        public SessionType sessionType;
    }
}

sealed class LegacyNameBinder : SerializationBinder
{
    public override void BindToName(Type serializedType, out string assemblyName, out string typeName)
    {
        assemblyName = null;
        typeName = serializedType == typeof(Legacy.AppData) ? "AppData" : null;
    }

    public override Type BindToType(string assemblyName, string typeName)
    {
        return null;
    }
}

// Files written by the game name its own library, not this program's. Map
// every type of ours to this assembly whatever library the file records.
sealed class AnyLibraryBinder : SerializationBinder
{
    static readonly string[] OURS = { "AppData", "AppDataLevel", "SessionType", "SpecialDialogType" };

    public override Type BindToType(string assemblyName, string typeName)
    {
        string here = typeof(AppData).Assembly.FullName;
        foreach (string name in OURS)
        {
            if (typeName == name || typeName == name + "[]")
                return typeof(AppData).Assembly.GetType(typeName, true);
            typeName = Regex.Replace(typeName, @"\[\[" + name + @", [^\]]*\]\]", "[[" + name + ", " + here + "]]");
        }
        return Type.GetType(typeName + ", " + assemblyName, true);
    }
}

static class Fixtures
{
    static string At(int year, int month, int day, int hour, int minute, int second, long extraTicks)
    {
        var t = new DateTime(year, month, day, hour, minute, second, DateTimeKind.Utc).AddTicks(extraTicks);
        return t.ToString("o", CultureInfo.InvariantCulture);
    }

    // A first run: what a new record holds after loading has versioned and
    // stamped it.
    static AppData Fresh()
    {
        var d = new AppData();
        d.isMusicEnabled = true;
        d.isSoundEnabled = true;
        d.createdAtString = At(2026, 12, 17, 16, 40, 47, 1234567);
        d.updatedAtString = d.createdAtString;
        d.latestVersionOpened = "1.0.0";
        d.sessionType = SessionType.First;
        return d;
    }

    static AppDataLevel Level(string name, int attempts, string first, string last, string finished, int duration)
    {
        var l = new AppDataLevel();
        l.name = name;
        l.attemptNumber = attempts;
        l.firstStartedAtString = first;
        l.startedAtString = last;
        l.finishedAtString = finished;
        l.durationSeconds = duration;
        return l;
    }

    // Several levels played, some finished, secret levels and dated dialogs,
    // absent strings and text outside ASCII. The lists are filled with Add, so
    // their item arrays carry spare capacity like a real save.
    static AppData Progress()
    {
        var d = new AppData();
        string once = At(2027, 1, 2, 9, 15, 0, 5000001);
        d.currentLevel = "Träumerei_夜_🌙";
        d.playedLevels.Add(Level("TwoButtons1", 1, once, once, At(2027, 1, 2, 9, 15, 42, 9999999), 0));
        d.playedLevels.Add(Level("TouchTiles1", 3, At(2027, 1, 2, 9, 16, 1, 0),
            At(2027, 1, 3, 20, 0, 0, 1), At(2027, 1, 3, 20, 1, 30, 7), 0));
        d.playedLevels.Add(Level("CountdownToZero", 0, At(2027, 1, 4, 0, 0, 0, 0),
            At(2027, 1, 4, 0, 0, 0, 0), At(2027, 1, 4, 0, 0, 0, 0), 37));
        d.playedLevels.Add(Level("Träumerei_夜_🌙", 2, At(2027, 1, 5, 23, 59, 59, 9999999),
            At(2027, 1, 6, 0, 0, 0, 1), "", 0));
        d.playedLevels.Add(Level("TallTower", 1, once, once, null, 0));
        d.unlockedSecretLevels.Add("SecretLevel");
        d.unlockedSecretLevels.Add("Geheimnis_ß \"quoted\"\t\\");
        d.humanShowedWompySympathy = true;
        d.hasShownMakeYourMindUp = true;
        d.specialDialogsSeen.Add(SpecialDialogType.Christmas);
        d.specialDialogsSeen.Add(SpecialDialogType.LateNight);
        d.specialDialogsSeen.Add(SpecialDialogType.Haloween);
        d.isMusicEnabled = false;
        d.isSoundEnabled = true;
        d.createdAtString = At(2026, 12, 24, 18, 0, 0, 42);
        d.updatedAtString = At(2027, 1, 6, 0, 0, 1, 0);
        d.latestVersionOpened = "1.4.2-β";
        d.sessionType = SessionType.Upgrade;
        return d;
    }

    // Lists the formatter writes as null: a level's actions and both optional
    // lists, as a record changed by hand or by another tool may hold them.
    static AppData NullLists()
    {
        var d = new AppData();
        d.currentLevel = "TwoButtons1";
        var level = Level("TwoButtons1", 2, At(2027, 2, 1, 8, 0, 0, 0), At(2027, 2, 1, 8, 5, 0, 0), null, 0);
        level.actions = null;
        d.playedLevels.Add(level);
        d.playedLevels.Add(Level("TouchTiles1", 1, At(2027, 2, 1, 8, 6, 0, 0), At(2027, 2, 1, 8, 6, 0, 0), "", 0));
        d.unlockedSecretLevels = null;
        d.specialDialogsSeen = null;
        d.isMusicEnabled = true;
        d.createdAtString = At(2027, 2, 1, 7, 59, 0, 0);
        d.updatedAtString = At(2027, 2, 1, 8, 6, 0, 0);
        d.latestVersionOpened = "1.0";
        d.sessionType = SessionType.Standard;
        return d;
    }

    // What the formatter does with the shapes a list and a string can take
    // besides those the game gives them: lists made with room to spare, lists
    // an item was taken from or that were emptied, more than 255 spare slots,
    // dialog slots past the end (written as zeros), one string object in
    // fields of several objects, equal texts in separate objects, and strings
    // in a level's actions.
    static AppData Shapes()
    {
        var d = new AppData();
        string name = "Shared" + "Name";
        string morning = At(2027, 3, 1, 8, 0, 0, 1);
        d.currentLevel = name;
        d.playedLevels = new List<AppDataLevel>(300);
        for (int i = 0; i < 6; i++)
        {
            string first = At(2027, 3, 1, 9, i, 0, 0);
            d.playedLevels.Add(Level("Level" + i.ToString(CultureInfo.InvariantCulture), i, first,
                i % 2 == 0 ? first : At(2027, 3, 1, 9, i, 0, 0), At(2027, 3, 1, 10, i, 0, 0), 0));
        }
        d.playedLevels.RemoveAt(2);
        d.playedLevels[0].name = name;
        d.playedLevels[1].finishedAtString = d.playedLevels[3].startedAtString;
        d.playedLevels[2].firstStartedAtString = morning;
        d.playedLevels[4].startedAtString = morning;
        d.playedLevels[4].finishedAtString = morning;
        d.playedLevels[1].actions.Add("tapped");
        d.playedLevels[1].actions.Add(name);
        d.playedLevels[3].actions.Add("gone");
        d.playedLevels[3].actions.Clear();
        d.unlockedSecretLevels = new List<string>(10);
        d.unlockedSecretLevels.Add("SecretLevel");
        d.unlockedSecretLevels.Add(name);
        d.unlockedSecretLevels.Add("SecretLevel2");
        foreach (SpecialDialogType t in new[] { SpecialDialogType.NewYear, SpecialDialogType.EarlyMorning,
            SpecialDialogType.Christmas, (SpecialDialogType)99, SpecialDialogType.LateNight })
            d.specialDialogsSeen.Add(t);
        d.hasCompletedDemo = true;
        d.isMusicEnabled = true;
        d.createdAtString = morning;
        d.updatedAtString = At(2027, 3, 2, 0, 0, 0, 0);
        d.latestVersionOpened = "2.0.0";
        d.sessionType = SessionType.Upgrade;
        return d;
    }

    // A record from before the secret-level list: the old single flag is set.
    static Legacy.AppData Older()
    {
        var d = new Legacy.AppData();
        d.currentLevel = "SecretLevel";
        d.playedLevels.Add(Level("TwoButtons1", 1, At(2025, 3, 1, 12, 0, 0, 0), At(2025, 3, 1, 12, 0, 0, 0), null, 0));
        d.unlockedSecretLevel = true;
        d.hasCompletedGame = true;
        d.hasCompletedDemo = true;
        d.isMusicEnabled = true;
        d.isSoundEnabled = false;
        d.createdAtString = At(2025, 3, 1, 11, 59, 0, 0);
        d.updatedAtString = At(2025, 3, 1, 12, 0, 5, 0);
        d.latestVersionOpened = "0.9";
        d.sessionType = SessionType.Standard;
        return d;
    }

    static AllTypes Everything()
    {
        var t = new AllTypes();
        t.flag = true;
        t.u8 = 255;
        t.i8 = -128;
        t.letter = 'A';
        t.wideLetter = '\u20AC';
        t.money = -1234.5600m;
        t.real = -0.1;
        t.i16 = -32768;
        t.i32 = int.MinValue;
        t.i64 = long.MinValue;
        t.f32 = 3.25f;
        t.span = TimeSpan.FromTicks(-1234567);
        t.when = new DateTime(2026, 12, 17, 16, 40, 47, DateTimeKind.Utc).AddTicks(1234567);
        t.u16 = 65535;
        t.u32 = uint.MaxValue;
        t.u64 = ulong.MaxValue;
        t.text = "Grüße, 世界 \U0001F600";
        t.nothing = null;
        t.same = t.text;
        t.numbers = new int[] { 1, -2, 3 };
        // A long run of nulls takes the four-byte null-run record.
        t.words = new string[303];
        t.words[0] = "first";
        t.words[301] = t.text;
        t.words[302] = "last";
        t.boxes = new object[] { 42, "boxed", null, null, new Point { x = 7, y = -7 }, Small.B, 2.5 };
        t.bytes = new byte[] { 0, 1, 254, 255 };
        t.reals = new double[0];
        t.point = new Point { x = -1, y = 2 };
        t.small = Small.A;
        t.ints = new List<int>();
        t.ints.Add(5);
        t.ints.Add(6);
        t.ints.Add(7);
        t.child = new AllTypes();
        t.child.text = "child";
        t.child.numbers = t.numbers;
        t.boxedInt = 99;
        return t;
    }

    // A long-running player's record with `count` levels, for the benchmark:
    // names of the game's level families, a level started once holding one
    // time string in both start fields (as the game's code stores it), some
    // levels never finished, a few made by a finish with their duration.
    public static AppData Levels(int count)
    {
        string[] families = {
            "TwoButtons", "LightsOn", "TouchTiles", "CountdownToZero", "SinglePath", "FillMeters",
            "BallTouchTiles", "SpinningPlates", "PatternTiles", "RingLevel", "Blaster", "GravityTiles" };
        var d = new AppData();
        var start = new DateTime(2027, 1, 1, 8, 0, 0, DateTimeKind.Utc);
        for (int i = 0; i < count; i++)
        {
            var t = start.AddSeconds(i * 417.25).AddTicks(i * 1234567L % 10000000);
            var l = new AppDataLevel();
            l.name = families[i % families.Length] + (i / families.Length + 1).ToString(CultureInfo.InvariantCulture);
            l.attemptNumber = 1 + i % 4;
            l.firstStartedAtString = t.ToString("o", CultureInfo.InvariantCulture);
            l.startedAtString = l.attemptNumber == 1
                ? l.firstStartedAtString
                : t.AddSeconds(95.5).ToString("o", CultureInfo.InvariantCulture);
            if (i % 5 != 4) l.finishedAtString = t.AddSeconds(180.125).ToString("o", CultureInfo.InvariantCulture);
            if (i % 7 == 6) { l.attemptNumber = 0; l.durationSeconds = 30 + i % 90; }
            d.playedLevels.Add(l);
        }
        if (count > 0) d.currentLevel = d.playedLevels[count - 1].name;
        d.unlockedSecretLevels.Add("SecretLevel");
        d.humanShowedWompySympathy = true;
        d.hasShownMakeYourMindUp = true;
        d.specialDialogsSeen.Add(SpecialDialogType.Christmas);
        d.specialDialogsSeen.Add(SpecialDialogType.LateNight);
        d.isMusicEnabled = true;
        d.isSoundEnabled = true;
        d.createdAtString = At(2027, 1, 1, 7, 59, 0, 0);
        d.updatedAtString = start.AddSeconds(count * 417.25 + 200).ToString("o", CultureInfo.InvariantCulture);
        d.latestVersionOpened = "1.0.0";
        d.sessionType = SessionType.Standard;
        return d;
    }

    public static readonly int[] LEVEL_COUNTS = { 10, 60, 500 };

    public static void WriteAll(string dir)
    {
        foreach (int count in LEVEL_COUNTS)
            Write(Path.Combine(dir, "levels_" + count.ToString(CultureInfo.InvariantCulture) + ".bin"), Levels(count), null);
        Write(Path.Combine(dir, "all_types.bin"), Everything(), null);
        Write(Path.Combine(dir, "fresh.bin"), Fresh(), null);
        Write(Path.Combine(dir, "progress.bin"), Progress(), null);
        Write(Path.Combine(dir, "null_lists.bin"), NullLists(), null);
        Write(Path.Combine(dir, "shapes.bin"), Shapes(), null);
        Write(Path.Combine(dir, "older_version.bin"), Older(), new LegacyNameBinder());
        // Not an AppData at all: the root is a level record.
        Write(Path.Combine(dir, "wrong_root.bin"), Level("TwoButtons1", 1, null, null, null, 0), null);
    }

    public static void Write(string path, object root, SerializationBinder binder)
    {
        var formatter = new BinaryFormatter();
        if (binder != null) formatter.Binder = binder;
        using (var file = File.Create(path)) formatter.Serialize(file, root);
    }
}

// Prints in the layout of nlohmann::ordered_json::dump(2), which is what the
// save tool prints, so that both outputs can be compared byte for byte.
sealed class JsonPrinter
{
    readonly StringBuilder text = new StringBuilder();
    int depth;

    public override string ToString() { return text.ToString(); }

    void Indent() { text.Append(' ', depth * 2); }

    public void Value(object v)
    {
        if (v == null) { text.Append("null"); return; }
        if (v is string) { Str((string)v); return; }
        if (v is bool) { text.Append((bool)v ? "true" : "false"); return; }
        if (v is int) { text.Append(((int)v).ToString(CultureInfo.InvariantCulture)); return; }
        if (v is byte || v is sbyte || v is short || v is ushort || v is uint || v is long || v is ulong)
        {
            text.Append(Convert.ToString(v, CultureInfo.InvariantCulture));
            return;
        }
        if (v is float) { text.Append(((float)v).ToString("R", CultureInfo.InvariantCulture)); return; }
        if (v is double) { text.Append(((double)v).ToString("R", CultureInfo.InvariantCulture)); return; }
        if (v is char) { Str(((char)v).ToString()); return; }
        if (v is decimal) { Str(((decimal)v).ToString(CultureInfo.InvariantCulture)); return; }
        if (v is TimeSpan) { text.Append(((TimeSpan)v).Ticks.ToString(CultureInfo.InvariantCulture)); return; }
        if (v is DateTime)
        {
            var d = (DateTime)v;
            Str(d.Ticks.ToString(CultureInfo.InvariantCulture) + " " + d.Kind);
            return;
        }
        if (v is Enum)
        {
            if (Enum.IsDefined(v.GetType(), v)) Str(v.ToString());
            else text.Append(Convert.ToInt32(v).ToString(CultureInfo.InvariantCulture));
            return;
        }
        if (v is IList) { List((IList)v); return; }
        Record(v);
    }

    void List(IList items)
    {
        if (items.Count == 0) { text.Append("[]"); return; }
        text.Append("[\n");
        depth++;
        for (int i = 0; i < items.Count; i++)
        {
            Indent();
            Value(items[i]);
            text.Append(i + 1 < items.Count ? ",\n" : "\n");
        }
        depth--;
        Indent();
        text.Append(']');
    }

    void Record(object record)
    {
        FieldInfo[] fields = record.GetType().GetFields(BindingFlags.Public | BindingFlags.Instance);
        Array.Sort(fields, (a, b) => a.MetadataToken.CompareTo(b.MetadataToken));
        text.Append("{\n");
        depth++;
        for (int i = 0; i < fields.Length; i++)
        {
            Indent();
            Str(fields[i].Name);
            text.Append(": ");
            Value(fields[i].GetValue(record));
            text.Append(i + 1 < fields.Length ? ",\n" : "\n");
        }
        depth--;
        Indent();
        text.Append('}');
    }

    void Str(string s)
    {
        text.Append('"');
        foreach (char c in s)
        {
            switch (c)
            {
                case '"': text.Append("\\\""); break;
                case '\\': text.Append("\\\\"); break;
                case '\b': text.Append("\\b"); break;
                case '\f': text.Append("\\f"); break;
                case '\n': text.Append("\\n"); break;
                case '\r': text.Append("\\r"); break;
                case '\t': text.Append("\\t"); break;
                default:
                    if (c < 0x20) text.Append("\\u").Append(((int)c).ToString("x4"));
                    else text.Append(c);
                    break;
            }
        }
        text.Append('"');
    }
}

// Times the runtime's formatter on a record read from a file: writing it to
// a fresh memory stream and reading it back from the file's bytes, as the
// game saves and loads. Batches of calls after a warm-up, timed in the
// process's CPU time (as our benchmark is), so that other work on the
// machine does not count; the median batch is reported, one line per file:
// "FILE BYTES WRITE_US READ_US".
static class Bench
{
    const double BATCH_SECONDS = 0.3;
    const int BATCHES = 7;

    static double CpuMilliseconds() { return Process.GetCurrentProcess().TotalProcessorTime.TotalMilliseconds; }

    static double PerCallMicroseconds(Action call)
    {
        var clock = Stopwatch.StartNew();
        int calls = 0;
        while (clock.Elapsed.TotalSeconds < BATCH_SECONDS) { call(); calls++; }
        int batch = Math.Max(1, calls);
        var times = new double[BATCHES];
        for (int b = 0; b < BATCHES; b++)
        {
            double start = CpuMilliseconds();
            for (int i = 0; i < batch; i++) call();
            times[b] = (CpuMilliseconds() - start) * 1000.0 / batch;
        }
        Array.Sort(times);
        return times[BATCHES / 2];
    }

    public static void Run(string path)
    {
        byte[] bytes = File.ReadAllBytes(path);
        var formatter = new BinaryFormatter();
        object record;
        using (var input = new MemoryStream(bytes)) record = formatter.Deserialize(input);
        double write = PerCallMicroseconds(() =>
        {
            using (var output = new MemoryStream()) formatter.Serialize(output, record);
        });
        double read = PerCallMicroseconds(() =>
        {
            using (var input = new MemoryStream(bytes)) formatter.Deserialize(input);
        });
        Console.Out.WriteLine(string.Format(CultureInfo.InvariantCulture, "{0} {1} {2:F2} {3:F2}",
            Path.GetFileName(path), bytes.Length, write, read));
    }
}

static class Program
{
    static int Main(string[] args)
    {
        Console.OutputEncoding = new UTF8Encoding(false);
        if (args.Length == 2 && args[0] == "write")
        {
            Fixtures.WriteAll(args[1]);
            return 0;
        }
        if (args.Length == 2 && args[0] == "read")
        {
            var formatter = new BinaryFormatter();
            formatter.Binder = new AnyLibraryBinder();
            object root;
            using (var file = File.OpenRead(args[1])) root = formatter.Deserialize(file);
            var printer = new JsonPrinter();
            printer.Value(root);
            Console.Out.Write(printer.ToString() + "\n");
            return 0;
        }
        if (args.Length == 3 && args[0] == "levels")
        {
            Fixtures.Write(args[2], Fixtures.Levels(int.Parse(args[1], CultureInfo.InvariantCulture)), null);
            return 0;
        }
        if (args.Length >= 2 && args[0] == "bench")
        {
            for (int i = 1; i < args.Length; i++) Bench.Run(args[i]);
            return 0;
        }
        Console.Error.WriteLine("usage: nrbf_reference write DIR | read FILE | bench FILE... | levels N FILE");
        return 2;
    }
}
