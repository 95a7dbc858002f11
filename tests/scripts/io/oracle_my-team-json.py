# Oracle for my-team-json.zv: the documents as JSON writes them (compact,
# members in declaration order, base class first, text unescaped UTF-8, a
# set as an array).
import json

def dump(value):
    return json.dumps(value, separators=(",", ":"), ensure_ascii=False)

pat = {"name": "Pat", "age": 3}
member = {"name": "Zoë \"Z\" 😀", "age": 2147483647, "score": -9223372036854775808, "ratio": 0.1,
          "small": -32768, "active": True, "tags": ["a", "ü"], "buddy": pat}
fresh = {"name": None, "age": 0, "score": 0, "ratio": 0.0, "small": 0, "active": False, "tags": None,
         "buddy": None}
out = [dump(member), dump({"name": "Gil", "age": 0}), dump(fresh),
       dump({"owner": "Sam", "balance": 0, "rate": 1.5}), dump({"owner": "Pia", "balance": 0, "bonus": 5000000000}),
       dump([{"qty": 3, "price": 2.5, "total": 7.5}, {"qty": 2, "price": 0.25, "total": 0.5}]),
       dump({"skills": ["weld"], "shifts": [2]}), '["cook", "sail", "weld"]',
       dump({"item": member, "count": 0})]
out += ["true"] * 10
print("\n".join(out))
