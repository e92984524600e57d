"""The CRC-16 that LZH and ZOO archives keep, for the scripts that build odd archives."""


def crc16(data, crc=0):
    for b in data:
        crc ^= b
        for _ in range(8):
            crc = (crc >> 1) ^ 0xA001 if crc & 1 else crc >> 1
    return crc
