"""The seal that zolvw appends to every object it caches, for tests that
write or change cached objects: the last 24 bytes are b"ZOLVSEAL", the
checksum of the object's identity (its path below the version cache root) and
the checksum of every byte before the last 8, each a little-endian 64-bit word."""
import struct

MASK = (1 << 64) - 1
PRIME1, PRIME2 = 0x9E3779B185EBCA87, 0xC2B2AE3D27D4EB4F
MAGIC, SIZE = b"ZOLVSEAL", 24

def _rotl(value, bits):
    return ((value << bits) | (value >> (64 - bits))) & MASK

def _mix(lane, word):
    return (_rotl(lane ^ ((word * PRIME1) & MASK), 31) * PRIME2) & MASK

def checksum(data):
    size = len(data)
    lanes = [size ^ PRIME1, size ^ PRIME2, (~size & MASK) ^ PRIME1, (~size & MASK) ^ PRIME2]
    if size % 32:
        data = bytes(data) + bytes(32 - size % 32)
    for offset in range(0, len(data), 32):
        words = struct.unpack_from("<4Q", data, offset)
        lanes = [_mix(lane, word) for lane, word in zip(lanes, words)]
    value = size
    for lane in lanes:
        value = (_rotl(value ^ ((lane * PRIME2) & MASK), 27) * PRIME1) & MASK
    value ^= value >> 33
    value = (value * PRIME2) & MASK
    value ^= value >> 29
    value = (value * PRIME1) & MASK
    return value ^ (value >> 32)

def seal(data, identity):
    """The bytes with the seal of identity (text) appended."""
    body = bytes(data) + MAGIC + struct.pack("<Q", checksum(identity.encode("utf-8")))
    return body + struct.pack("<Q", checksum(body))

def is_sealed(data):
    return len(data) > SIZE and data[-SIZE:-SIZE + len(MAGIC)] == MAGIC

def reseal(data):
    """Sealed bytes changed in place get a checksum that fits them again,
    their identity kept; other bytes are returned as they are."""
    if not is_sealed(data):
        return data
    body = bytes(data[:-8])
    return body + struct.pack("<Q", checksum(body))
